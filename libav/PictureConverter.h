#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace Velora {

// Converts decoded pictures to one output format and size, remaking its scaler when the
// pictures' size or format change (a stream may change them at any frame). Full-range decoder
// formats (the "J" family) are read as their plain formats with the range passed to the
// scaler; YUV output keeps the source's range, RGB output is full range. Same-size conversion
// is exact (no filter, so nothing moves), resizing uses the bicubic scaler; both round to the
// output's bit depth. Deeper-than-8-bit 4:2:2 and 4:2:0 pictures are packed to YUYV by the
// converter itself, rounding halves to even so that the mean level is kept.
class PictureConverter
{
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // planes and lineSizes describe the output picture of width x height in format.
    bool convert(const AVFrame* frame, AVPixelFormat format, int width, int height, uint8_t* const planes[4],
                 const int lineSizes[4]);
    void reset();

    // The plain format of a full-range one (AV_PIX_FMT_YUVJ422P gives AV_PIX_FMT_YUV422P), with
    // *fullRange set; other formats are returned as they are and *fullRange left alone.
    static AVPixelFormat plainFormat(int format, bool* fullRange);

private:
    // The converter's own packing of a deep planar picture into YUYV of its size; false when the
    // picture is not one it packs.
    bool packDeepToYuyv(const AVFrame* frame, AVPixelFormat source, uint8_t* output, int lineSize);

    SwsContext* m_scaler = nullptr;
    // 8-bit values of the deep codes, for the bit depth in m_roundedDepth.
    std::vector<uint8_t> m_rounded;
    int m_roundedDepth = 0;
    int m_details[3] = {-1, -1, -1};
};

} // namespace Velora
