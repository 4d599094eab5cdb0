/*
 * Checks that PictureConverter keeps both the level and the place of a picture when it packs
 * planar YUV into YUYV. Each test draws a synthetic frame with picture(), converts it into a plain
 * byte buffer and reads the luma back from the even bytes. At equal size the bytes are compared
 * with sourceLuma(), which keeps the fractions of deep formats; after resizing, stepPosition()
 * finds the edge to a fraction of a pixel. The tests share nothing and each has its own converter.
 */
#include "libav/PictureConverter.h"

#include <QTest>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <memory>
#include <vector>

using namespace Velora;

// Qt Test stores column values in QVariant, which needs this declaration for a foreign type. It
// has to stand outside the namespaces and before the first use as a column.
Q_DECLARE_METATYPE(AVPixelFormat)

namespace {

// The frames made here own their buffers, so freeing the frame through this deleter frees the
// pixels too.
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A picture of the format whose luma is a step from 60 to 180 (8-bit codes) at x = step, with a
// gentle ramp on top, so that deep codes fall on every fraction of an 8-bit code; neutral chroma.
FramePtr picture(AVPixelFormat format, int width, int height, int step)
{
    // Writes three separate planes, so it suits planar YUV formats. Format and size must be set
    // before av_frame_get_buffer, which works out the planes from them; if that fails the result
    // is null.
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const int depth = d->comp[0].depth;
    for (int plane = 0; plane < 3; ++plane) {
        // Rounds up, so an odd size keeps its last chroma row or column.
        const int rows = plane ? AV_CEIL_RSHIFT(height, d->log2_chroma_h) : height;
        const int columns = plane ? AV_CEIL_RSHIFT(width, d->log2_chroma_w) : width;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const double code = plane ? 128.0 : (x < step ? 60.0 : 180.0) + 8.0 * x / width;
                // Codes are scaled to the format's depth: at 10 bits 60.25 becomes 241, at 8 bits
                // it is cut to 60.
                const int value = int(code * (1 << (depth - 8)));
                uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
                // Samples deeper than 8 bits take two bytes, while linesize still counts bytes.
                // The row is therefore found first and cast afterwards.
                if (depth > 8)
                    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value);
                else
                    row[x] = uint8_t(value);
            }
        }
    }
    return frame;
}

// The level on the 8-bit scale, not rounded: a 10-bit 241 gives 60.25, which lets the tests
// measure errors smaller than one code.
double sourceLuma(const AVFrame* frame, int x, int y)
{
    const int depth = av_pix_fmt_desc_get(AVPixelFormat(frame->format))->comp[0].depth;
    const uint8_t* row = frame->data[0] + y * frame->linesize[0];
    return depth > 8 ? reinterpret_cast<const uint16_t*>(row)[x] / double(1 << (depth - 8)) : row[x];
}

// Where a row's step from 60 to 180 lies: where it crosses the middle level, between the centres
// of the pixels on either side.
double stepPosition(const std::vector<uint8_t>& yuyv, int width, int y)
{
    const uint8_t* row = yuyv.data() + size_t(y) * width * 2;
    for (int x = 0; x + 1 < width; ++x) {
        const double left = row[2 * x];
        const double right = row[2 * x + 2];
        // Pixel x has its centre at x + 0.5. For 1920 columns with the step in the middle, left is
        // about 64 at x = 959 and right about 184, so the crossing lies at 959.5 + 56 / 120 =
        // 959.97, close to 960.
        if (left < 120.0 && right >= 120.0)
            return x + 0.5 + (120.0 - left) / (right - left);
    }
    // No crossing was found; -1 is far from any expected place and fails the caller's check.
    return -1.0;
}

} // namespace

class TestPictureConverter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sameSizeIsExact_data()
    {
        QTest::addColumn<AVPixelFormat>("format");
        QTest::newRow("8-bit 4:2:0") << AV_PIX_FMT_YUV420P;
        QTest::newRow("8-bit 4:2:2") << AV_PIX_FMT_YUV422P;
        QTest::newRow("8-bit 4:4:4") << AV_PIX_FMT_YUV444P;
        QTest::newRow("full-range 4:2:2") << AV_PIX_FMT_YUVJ422P;
        QTest::newRow("10-bit 4:2:2") << AV_PIX_FMT_YUV422P10LE;
        QTest::newRow("10-bit 4:2:0") << AV_PIX_FMT_YUV420P10LE;
        QTest::newRow("12-bit 4:2:2") << AV_PIX_FMT_YUV422P12LE;
        QTest::newRow("10-bit 4:4:4") << AV_PIX_FMT_YUV444P10LE;
    }
    void sameSizeIsExact()
    {
        // The fast bilinear scaler moved the right edge of a 4K picture by most of a pixel.
        QFETCH(AVPixelFormat, format);
        const int width = 3840;
        const int height = 4;
        // The step lies 100 pixels from the right edge, where a small error in the scaling step
        // has added up over nearly the whole width.
        const FramePtr frame = picture(format, width, height, width - 100);
        QVERIFY(frame);
        std::vector<uint8_t> yuyv(size_t(width) * 2 * height);
        // YUYV is packed into a single plane of two bytes a pixel, so the other entries stay
        // empty.
        uint8_t* planes[4] = {yuyv.data(), nullptr, nullptr, nullptr};
        const int lineSizes[4] = {width * 2, 0, 0, 0};
        PictureConverter converter;
        QVERIFY(converter.convert(frame.get(), AV_PIX_FMT_YUYV422, width, height, planes, lineSizes));
        // The worst error catches a single wrong pixel, the mean catches a small shift that all
        // pixels share.
        double worst = 0.0;
        double bias = 0.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double error =
                    yuyv[size_t(y) * width * 2 + size_t(x) * 2] - sourceLuma(frame.get(), x, y);
                worst = std::max(worst, std::abs(error));
                bias += error;
            }
        }
        bias /= double(width) * height;
        // Rounded, not truncated (which is up to three quarters of a code off, half a code low
        // on average); halves may go either way.
        QVERIFY2(worst <= 0.5, qPrintable(QString::number(worst)));
        // At 10 bits, rounding halves up gives errors of 0, -0.25, +0.5 and +0.25, a mean of
        // 0.125, which just passes. Truncation gives a mean of -0.375 and fails.
        QVERIFY2(std::abs(bias) <= 0.13, qPrintable(QString::number(bias)));
        QCOMPARE(yuyv[1], uint8_t(128));
        QCOMPARE(yuyv[3], uint8_t(128));
    }

    void aDeepCameraPictureKeepsItsMeanLevel()
    {
        // Halves round to even: the mean of 10-bit 4:2:2 footage stays where it was.
        const FramePtr frame = picture(AV_PIX_FMT_YUV422P10LE, 1024, 2, 2048);
        std::vector<uint8_t> yuyv(1024 * 2 * 2);
        uint8_t* planes[4] = {yuyv.data(), nullptr, nullptr, nullptr};
        const int lineSizes[4] = {1024 * 2, 0, 0, 0};
        PictureConverter converter;
        QVERIFY(converter.convert(frame.get(), AV_PIX_FMT_YUYV422, 1024, 2, planes, lineSizes));
        double bias = 0.0;
        for (int x = 0; x < 1024; ++x)
            bias += yuyv[size_t(x) * 2] - sourceLuma(frame.get(), x, 0);
        // Rounding to even sends 60.5 down to 60 and 61.5 up to 62, so the halves cancel. Halves
        // rounded up would leave 0.125 and fail this tighter limit.
        QVERIFY2(std::abs(bias / 1024) < 0.02, qPrintable(QString::number(bias / 1024)));
    }

    // The rows shrink by a whole factor, by an uneven one (1920 to 444) and by 3:2, and also
    // enlarge, since each ratio places the output pixels differently over the source.
    void resizingKeepsThePicturesPlace_data()
    {
        QTest::addColumn<AVPixelFormat>("format");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("4K 10-bit to 1080p") << AV_PIX_FMT_YUV422P10LE << QSize(3840, 8) << QSize(1920, 4);
        QTest::newRow("1080p 10-bit to a thumbnail")
            << AV_PIX_FMT_YUV422P10LE << QSize(1920, 8) << QSize(444, 2);
        QTest::newRow("1080p 8-bit to 720p") << AV_PIX_FMT_YUV420P << QSize(1920, 6) << QSize(1280, 4);
        QTest::newRow("SD 8-bit up to 1080p") << AV_PIX_FMT_YUV420P << QSize(640, 4) << QSize(1920, 12);
    }
    void resizingKeepsThePicturesPlace()
    {
        QFETCH(AVPixelFormat, format);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        // A step in the middle of the source must be in the middle of the output at any ratio, so
        // no scaled position has to be worked out: 1920 to 1280 expects 640.
        const FramePtr frame = picture(format, from.width(), from.height(), from.width() / 2);
        std::vector<uint8_t> yuyv(size_t(to.width()) * 2 * to.height());
        uint8_t* planes[4] = {yuyv.data(), nullptr, nullptr, nullptr};
        const int lineSizes[4] = {to.width() * 2, 0, 0, 0};
        PictureConverter converter;
        QVERIFY(
            converter.convert(frame.get(), AV_PIX_FMT_YUYV422, to.width(), to.height(), planes, lineSizes));
        const double position = stepPosition(yuyv, to.width(), to.height() / 2);
        // A tenth of an output pixel is allowed; a picture shifted by half a pixel, the usual slip
        // between pixel corners and centres, fails.
        QVERIFY2(std::abs(position - to.width() / 2.0) < 0.1, qPrintable(QString::number(position)));
    }
};

// The conversions work on memory alone, so no application object is created.
QTEST_APPLESS_MAIN(TestPictureConverter)
#include "tst_pictureconverter.moc"
