/*
 * Settles which matrix, primaries and transfer a picture is taken to have, and supplies the luma
 * weights of a matrix. The matrix is decided first, from its tag or else the height, because
 * missing primaries and transfer are derived from it. The overloads for stream parameters and
 * frames pass their fields to the four-integer form, so both follow the same rules.
 */
#include "libav/ColourDescription.h"

#include "libav/EnumField.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace Velora {

namespace {

bool isYuvMatrix(int matrix)
{
    switch (matrix) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return true;
    default:
        return false;
    }
}

// Groups the matrices whose untagged transfer becomes SMPTE170M; transferOf handles SMPTE240M
// before asking, as that has its own curve.
bool isStandardDefinition(int matrix)
{
    return matrix == AVCOL_SPC_BT470BG || matrix == AVCOL_SPC_SMPTE170M || matrix == AVCOL_SPC_FCC;
}

int primariesOf(int matrix)
{
    switch (matrix) {
    case AVCOL_SPC_FCC:
        return AVCOL_PRI_BT470M;
    case AVCOL_SPC_BT470BG:
        return AVCOL_PRI_BT470BG;
    case AVCOL_SPC_SMPTE170M:
        return AVCOL_PRI_SMPTE170M;
    case AVCOL_SPC_SMPTE240M:
        return AVCOL_PRI_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return AVCOL_PRI_BT2020;
    default:
        return AVCOL_PRI_BT709;
    }
}

int transferOf(int matrix)
{
    if (matrix == AVCOL_SPC_BT2020_NCL || matrix == AVCOL_SPC_BT2020_CL)
        return AVCOL_TRC_BT2020_10;
    if (matrix == AVCOL_SPC_SMPTE240M)
        return AVCOL_TRC_SMPTE240M;
    return isStandardDefinition(matrix) ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
}

} // namespace

ColourDescription ColourDescription::of(int matrix, int primaries, int transfer, int height)
{
    ColourDescription colour;
    // Height counts only when the matrix tag is not accepted: an untagged 576-line picture gets
    // BT470BG here, then BT470BG primaries and the SMPTE170M transfer, while a 1080-line one gets
    // BT709 for all three.
    colour.matrix = isYuvMatrix(matrix) ? matrix : height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    const bool taggedPrimaries = primaries != AVCOL_PRI_RESERVED0 && primaries != AVCOL_PRI_UNSPECIFIED &&
                                 primaries != AVCOL_PRI_RESERVED && primaries > 0 && primaries < AVCOL_PRI_NB;
    // A usable tag is kept even where it disagrees with the matrix; the fallback reads the settled
    // matrix, not the raw argument.
    colour.primaries = taggedPrimaries ? primaries : primariesOf(colour.matrix);
    const bool taggedTransfer = transfer != AVCOL_TRC_RESERVED0 && transfer != AVCOL_TRC_UNSPECIFIED &&
                                transfer != AVCOL_TRC_RESERVED && transfer > 0 && transfer < AVCOL_TRC_NB;
    colour.transfer = taggedTransfer ? transfer : transferOf(colour.matrix);
    return colour;
}

ColourDescription ColourDescription::of(const AVCodecParameters* parameters)
{
    return of(enumValue(parameters->color_space), enumValue(parameters->color_primaries),
              enumValue(parameters->color_trc), parameters->height);
}

ColourDescription ColourDescription::of(const AVFrame* frame)
{
    return of(enumValue(frame->colorspace), enumValue(frame->color_primaries), enumValue(frame->color_trc),
              frame->height);
}

void ColourDescription::lumaWeights(int matrix, double* red, double* blue)
{
    switch (matrix) {
    case AVCOL_SPC_FCC:
        *red = 0.30, *blue = 0.11;
        return;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        *red = 0.299, *blue = 0.114;
        return;
    case AVCOL_SPC_SMPTE240M:
        *red = 0.212, *blue = 0.087;
        return;
    // The constant-luminance form has no matrix: the scaler reads it as the other.
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        *red = 0.2627, *blue = 0.0593;
        return;
    // BT709 has no case of its own and lands here along with values that are not YUV matrices;
    // green's share is 1 - 0.2126 - 0.0722 = 0.7152.
    default:
        *red = 0.2126, *blue = 0.0722;
    }
}

} // namespace Velora
