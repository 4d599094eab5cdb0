#include "libav/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <iterator>

namespace Velora {

PictureConverter::~PictureConverter()
{
    reset();
}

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

bool PictureConverter::convert(const AVFrame* frame, AVPixelFormat format, int width, int height,
                               uint8_t* const planes[4], const int lineSizes[4])
{
    if (frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0)
        return false;
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = plainFormat(frame->format, &fullRange);
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB || space > AVCOL_SPC_BT2020_CL)
        space = frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    const bool resized = frame->width != width || frame->height != height;
    SwsContext* scaler =
        sws_getCachedContext(m_scaler, frame->width, frame->height, source, width, height, format,
                             resized ? SWS_BICUBIC : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) {
        // sws_getCachedContext has freed the old scaler.
        m_scaler = nullptr;
        return false;
    }
    const int details[3] = {source, space, fullRange};
    if (scaler != m_scaler || !std::equal(std::begin(details), std::end(details), std::begin(m_details))) {
        const int* coefficients = sws_getCoefficients(space);
        const bool rgb = format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_BGR0;
        sws_setColorspaceDetails(scaler, coefficients, fullRange, coefficients, rgb ? 1 : fullRange, 0,
                                 1 << 16, 1 << 16);
        std::copy(std::begin(details), std::end(details), std::begin(m_details));
    }
    m_scaler = scaler;
    return sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, lineSizes) > 0;
}

} // namespace Velora
