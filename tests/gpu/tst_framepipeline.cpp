#include "tests/gpu/GlHarness.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

#include <cstdlib>
#include <utility>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Width = 64;
constexpr int Height = 48;

QByteArray randomFrame(quint32 seed)
{
    return GlHarness::randomYUY2Frame(Width, Height, seed, 16, 235);
}

} // namespace

class TestFramePipeline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The film data, for the stock, the grain and the gauges' blur.
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(m_gl.isValid());
    }

    // Decoders hand over rows with padding at their ends: only each row's pixels may arrive.
    void paddedRowsUploadTheSamePicture_data()
    {
        QTest::addColumn<int>("padding");
        QTest::newRow("one texel") << 4;
        QTest::newRow("64 bytes") << 64;
        QTest::newRow("a whole row") << Width * 2;
    }
    void paddedRowsUploadTheSamePicture()
    {
        QFETCH(int, padding);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
        const QByteArray frame = randomFrame(5);
        m_gl.uploadYUY2(frame);
        m_gl.convertToRGB();
        const std::vector<float> expected = m_gl.readRGB();

        const int rowLength = Width * 2 + padding;
        QByteArray padded(rowLength * Height, char(0xEE));
        for (int y = 0; y < Height; ++y)
            std::copy_n(frame.constData() + y * Width * 2, Width * 2, padded.data() + y * rowLength);
        m_gl.pipeline()->upload(reinterpret_cast<const uint8_t*>(padded.constData()), rowLength);
        m_gl.convertToRGB();
        QVERIFY(m_gl.readRGB() == expected);
    }

    // Timing is for looking at, never for changing a frame.
    void timedPassesGiveTheSameFrame()
    {
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
        FramePipeline* pipeline = m_gl.pipeline();
        pipeline->setTimingEnabled(false);
        const QByteArray frame = randomFrame(7);
        const QByteArray untimed = m_gl.processFrame(frame);
        for (int pass = 0; pass < FramePipeline::PassCount; ++pass)
            QCOMPARE(pipeline->timer(FramePipeline::PassName(pass)).count(), 0);

        pipeline->setTimingEnabled(true);
        QCOMPARE(m_gl.processFrame(frame), untimed);
        QCOMPARE(m_gl.processFrame(frame), untimed);
        pipeline->collectTimings();
        for (int pass = 0; pass < FramePipeline::PassCount; ++pass) {
            const PassTimer& timer = pipeline->timer(FramePipeline::PassName(pass));
            QCOMPARE(timer.count(), 2);
            QVERIFY(timer.last() >= 0.0);
            QVERIFY(timer.peak() >= timer.last());
            QVERIFY(timer.peak() >= timer.average());
        }
    }

    // A fused frame goes through its upload, its one grade and its read-back: the conversions
    // its plan leaves out are never run. The exact chain runs all five.
    void fusedFrameRunsOnlyItsPasses()
    {
        for (const GlHarness::Path path : {GlHarness::ExportPath, GlHarness::ExactChain}) {
            m_gl.setPath(path);
            QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
            FramePipeline* pipeline = m_gl.pipeline();
            const bool fused = path == GlHarness::ExportPath;
            QCOMPARE(pipeline->fusesPasses(), fused);
            pipeline->setTimingEnabled(true);
            m_gl.processFrame(randomFrame(9));
            pipeline->collectTimings();
            for (int pass = 0; pass < FramePipeline::PassCount; ++pass) {
                const FramePipeline::PassName name = FramePipeline::PassName(pass);
                QCOMPARE(pipeline->runs(name),
                         !fused || (name != FramePipeline::ToRGBPass && name != FramePipeline::ToYUY2Pass));
                QCOMPARE(pipeline->timer(name).count(), pipeline->runs(name) ? 1 : 0);
            }
        }
        m_gl.setPath(GlHarness::ExactChain);
    }

    // A movie's odd side is made one longer: the source's pixels stay one to one, as the same
    // source padded by hand grades them at its own size, and the added column and row repeat
    // the graded edge exactly, its grain too. The last pair of an odd row holds a second luma
    // that is no pixel.
    void anOddSideIsPaddedWithItsEdge_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("gauge");
        const struct
        {
            const char* name;
            GlHarness::Path path;
            const char* gauge;
        } passes[] = {{"fused", GlHarness::ExportPath, ""},
                      {"exact chain", GlHarness::ExactChain, ""},
                      {"blur", GlHarness::ExportPath, "8 mm"}};
        for (const QSize size : {QSize(65, 49), QSize(65, 48), QSize(64, 49)}) {
            for (const auto& pass : passes)
                QTest::addRow("%dx%d, %s", size.width(), size.height(), pass.name)
                    << size << int(pass.path) << QString(pass.gauge);
        }
    }
    void anOddSideIsPaddedWithItsEdge()
    {
        QFETCH(QSize, size);
        QFETCH(int, path);
        QFETCH(QString, gauge);
        const int width = size.width(), height = size.height();
        const int outWidth = width + width % 2, outHeight = height + height % 2;
        ClipSettings settings;
        if (!gauge.isEmpty())
            settings.setGrainScaleName(gauge);
        m_gl.setPath(GlHarness::Path(path));
        const auto graded = [&](const QByteArray& frame, int frameWidth, int frameHeight) {
            QByteArray yuy2;
            if (m_gl.setUp(settings, frameWidth, frameHeight, outWidth, outHeight)) {
                // The same grain for both.
                std::srand(3);
                yuy2.fill('\0', outWidth * outHeight * 2);
                m_gl.pipeline()->processFrame(reinterpret_cast<const uint8_t*>(frame.constData()),
                                              outWidth * 2, reinterpret_cast<uint8_t*>(yuy2.data()));
            }
            return yuy2;
        };
        // Rows of whole pairs, as the decoders give an odd width.
        const QByteArray source = GlHarness::randomYUY2Frame(outWidth, height, 11, 16, 235);
        QByteArray byHand = source;
        for (int y = 0; y < height && width % 2; ++y)
            byHand[(y * outWidth + width) * 2] = byHand[(y * outWidth + width - 1) * 2];
        if (height % 2)
            byHand += byHand.right(outWidth * 2);
        const QByteArray expected = graded(byHand, outWidth, outHeight);
        QVERIFY(!expected.isEmpty());
        const QByteArray output = graded(source, width, height);
        QVERIFY(!output.isEmpty());
        QVERIFY(m_gl.pipeline()->plan().padsEdges());
        QCOMPARE(m_gl.pipeline()->fusesPasses(), path == GlHarness::ExportPath && gauge.isEmpty());
        m_gl.setPath(GlHarness::ExactChain);

        const auto at = [outWidth](const QByteArray& yuy2, int x, int y, int byte) {
            return int(uchar(yuy2[(y * outWidth + x) * 2 + byte]));
        };
        // The blur samples between pixels, at places the texture's size rounds a little
        // differently: within a code.
        const int tolerance = gauge.isEmpty() ? 0 : 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Luma, then the pair's chroma (U at its first pixel, V at its second).
                for (const auto& [column, byte] :
                     {std::pair(x, 0), std::pair(x - x % 2, 1), std::pair(x - x % 2 + 1, 1)})
                    QVERIFY2(std::abs(at(output, column, y, byte) - at(expected, column, y, byte)) <=
                                 tolerance,
                             qPrintable(QString("%1, %2").arg(x).arg(y)));
            }
        }
        for (int y = 0; y < outHeight && width % 2; ++y)
            QCOMPARE(at(output, width, y, 0), at(output, width - 1, y, 0));
        if (height % 2)
            QCOMPARE(output.right(outWidth * 2), output.mid((height - 1) * outWidth * 2, outWidth * 2));
    }

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestFramePipeline)
#include "tst_framepipeline.moc"
