/*
 * Turns a decoded frame into a caller's planes by one of two routes. A same-size YUYV request
 * first tries the converter's own packing, which looks each deep sample up in a table of rounded
 * 8-bit values; whatever that declines goes through a cached swscale context. The context is kept
 * between calls together with the source format, matrix and range last applied to it, so steady
 * streams pay for the setup once. The planes stay the caller's; the scaler and the table belong to
 * the object.
 */
#include "libav/PictureConverter.h"

#include "libav/ColourDescription.h"
#include "libav/EnumField.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <iterator>

namespace Velora {

PictureConverter::~PictureConverter()
{
    reset();
}

// The range detail is 0 or 1, so the -1 entries match no picture and the next scaler gets its
// colour details set. The rounding table stays, as it depends on the bit depth alone.
void PictureConverter::reset()
{
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    std::fill(std::begin(m_details), std::end(m_details), -1);
}

AVPixelFormat PictureConverter::plainFormat(int format, bool* fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        *fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ440P:
        *fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ444P:
        *fullRange = true;
        return AV_PIX_FMT_YUV444P;
    default:
        return AVPixelFormat(format);
    }
}

// False means only that nothing was written and the scaler has to do the work. Range and matrix
// are untouched: a 10-bit black of 64 becomes 16 and a white of 940 becomes 235.
bool PictureConverter::packDeepToYuyv(const AVFrame* frame, AVPixelFormat source, uint8_t* output,
                                      int lineSize)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
    const uint64_t refused = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL;
    // Odd widths end in half a YUYV pair, which the scaler writes.
    if (!d || (d->flags & refused) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3 ||
        d->log2_chroma_w != 1 || d->log2_chroma_h > 1 || frame->width % 2 || lineSize < frame->width * 2)
        return false;
    const int depth = d->comp[0].depth;
    if (depth <= 8 || depth > 16)
        return false;
    // Each of Y, U and V must fill its own plane with 16-bit words whose value starts at bit 0.
    // P010 fails here, since it interleaves its chroma and keeps its values in the high bits. A
    // fourth component, alpha, is not looked at and is dropped.
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor& component = d->comp[c];
        if (component.plane != c || component.step != 2 || component.shift != 0 || component.offset != 0 ||
            component.depth != depth)
            return false;
    }
    // One entry for each code, built again only when the depth changes. At 10 bits shift is 2 and
    // half is 2: code 502 is 125 with rest 2, a tie at an odd value, and gives 126; 506 is 126
    // with rest 2 and stays 126; 1023 would reach 256 and is held at 255.
    if (m_roundedDepth != depth) {
        const int shift = depth - 8;
        const unsigned half = 1u << (shift - 1);
        m_rounded.resize(size_t(1) << depth);
        for (unsigned code = 0; code < m_rounded.size(); ++code) {
            unsigned value = code >> shift;
            const unsigned rest = code & ((1u << shift) - 1);
            // Halves go to the even neighbour: rounding them all up would lift the mean.
            if (rest > half || (rest == half && (value & 1)))
                ++value;
            m_rounded[code] = uint8_t(std::min(value, 255u));
        }
        m_roundedDepth = depth;
    }
    // Keeps the lookup inside the table even when a damaged sample has bits set above its depth.
    const unsigned mask = unsigned(m_rounded.size() - 1);
    const uint8_t* rounded = m_rounded.data();
    const int pairs = frame->width / 2;
    for (int y = 0; y < frame->height; ++y) {
        // In 4:2:0 two picture rows share a chroma row (rows 4 and 5 read row 2); in 4:2:2 the
        // shift is 0.
        const int chromaRow = y >> d->log2_chroma_h;
        const auto* luma = reinterpret_cast<const uint16_t*>(frame->data[0] + y * frame->linesize[0]);
        const auto* u = reinterpret_cast<const uint16_t*>(frame->data[1] + chromaRow * frame->linesize[1]);
        const auto* v = reinterpret_cast<const uint16_t*>(frame->data[2] + chromaRow * frame->linesize[2]);
        uint8_t* out = output + y * lineSize;
        for (int x = 0; x < pairs; ++x) {
            out[4 * x] = rounded[luma[2 * x] & mask];
            out[4 * x + 1] = rounded[u[x] & mask];
            out[4 * x + 2] = rounded[luma[2 * x + 1] & mask];
            out[4 * x + 3] = rounded[v[x] & mask];
        }
    }
    return true;
}

bool PictureConverter::convert(const AVFrame* frame, AVPixelFormat format, int width, int height,
                               uint8_t* const planes[4], const int lineSizes[4])
{
    if (frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0)
        return false;
    // The frame's own tag comes first; a "J" format can then only raise it to full range, not
    // clear it.
    bool fullRange = enumValue(frame->color_range) == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = plainFormat(frame->format, &fullRange);
    const int space = ColourDescription::of(frame).matrix;
    const bool resized = frame->width != width || frame->height != height;
    if (!resized && format == AV_PIX_FMT_YUYV422 && planes[0] &&
        packDeepToYuyv(frame, source, planes[0], lineSizes[0]))
        return true;
    // The fast bilinear scaler steps a little more than one source pixel per output pixel even at
    // the same size, which stretches the picture; without accurate rounding deep pictures are
    // truncated to 8 bits.
    const int flags = (resized ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND | SWS_BITEXACT;
    SwsContext* scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, source, width, height,
                                              format, flags, nullptr, nullptr, nullptr);
    if (!scaler) {
        // sws_getCachedContext has freed the old scaler.
        m_scaler = nullptr;
        return false;
    }
    // sws_getCachedContext compares sizes, formats and flags but not matrix or range, so a stream
    // that changes only those would keep the old colours without this comparison.
    const int details[3] = {source, space, fullRange};
    if (scaler != m_scaler || !std::equal(std::begin(details), std::end(details), std::begin(m_details))) {
        const int* coefficients = sws_getCoefficients(space);
        const bool rgb = format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_BGR0;
        // Both sides get the same coefficients, so YUV output keeps the source's matrix. The last
        // three values are neutral brightness, contrast and saturation, the latter two in 16.16
        // fixed point.
        sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, rgb ? 1 : fullRange, 0,
                                 1 << 16, 1 << 16);
        std::copy(std::begin(details), std::end(details), std::begin(m_details));
    }
    m_scaler = scaler;
    return sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, lineSizes) > 0;
}

} // namespace Velora
