#include "tests/gpu/GlHarness.h"

#include <QTest>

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
    void initTestCase() { QVERIFY(m_gl.isValid()); }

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

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestFramePipeline)
#include "tst_framepipeline.moc"
