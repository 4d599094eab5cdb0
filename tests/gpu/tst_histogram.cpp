#include "tests/gpu/GlHarness.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Width = 64;
constexpr int Height = 48;
constexpr uint32_t FullBin = 3000000; // every one of the 512 x 256 pixels in one bin

std::vector<float> picture(float top, float bottom)
{
    std::vector<float> rgba;
    for (int y = 0; y < Height; ++y) {
        const float v = y < Height / 2 ? top : bottom;
        for (int x = 0; x < Width; ++x)
            rgba.insert(rgba.end(), {v, v, v, 1.0f});
    }
    return rgba;
}

ClipSettings plainSettings(bool original)
{
    ClipSettings s;
    s.setStockLUTAmount(0);
    s.setGrainAmount(0);
    s.setOriginal(original);
    return s;
}

} // namespace

class TestHistogram : public QObject
{
    Q_OBJECT

    // Grades as the preview does and returns the bins that are not empty, per channel.
    QMap<int, uint32_t> filledBins(int channel)
    {
        QMap<int, uint32_t> bins;
        for (int i = 0; i < ShaderProcessor::HistogramBins; ++i) {
            if (m_gl.histogram(channel)[i])
                bins.insert(i, m_gl.histogram(channel)[i]);
        }
        return bins;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(m_gl.isValid());
    }

    void uniformFrames_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("bin");
        QTest::newRow("black") << 0.0f << 0;
        QTest::newRow("white") << 1.0f << 255;
        QTest::newRow("grey") << 0.6f << 153;
    }
    void uniformFrames()
    {
        QFETCH(float, value);
        QFETCH(int, bin);
        QVERIFY(m_gl.setUp(plainSettings(true), Width, Height, 0, 0, Stretch, true));
        QSignalSpy ready(m_gl.processor(), &ShaderProcessor::histogramDataReady);
        m_gl.uploadRGB(picture(value, value));
        m_gl.grade(ShaderProcessor::RGBA, false);
        QCOMPARE(ready.count(), 1);
        const QMap<int, uint32_t> expected{{2 * bin, FullBin}, {2 * bin + 1, FullBin}};
        for (int c = 0; c < 3; ++c)
            QCOMPARE(filledBins(c), expected);
    }

    // Before levels, the picture's own values, and in the end bins what the levels clip.
    void beforeLevels_data()
    {
        QTest::addColumn<bool>("beforeLevels");
        QTest::addColumn<float>("black");
        QTest::addColumn<float>("white");
        QTest::addColumn<QVector<int>>("bins");
        // 0.12 and 0.88 lie outside levels (0.2, 0.5, 0.8): after levels they are 0 and 1.
        QTest::newRow("after levels") << false << 0.2f << 0.8f << QVector<int>{0, 255};
        QTest::newRow("before levels") << true << 0.2f << 0.8f << QVector<int>{0, 31, 224, 255};
        // Levels that clip nothing leave the end bins empty.
        QTest::newRow("before levels, none clipped") << true << 0.0f << 1.0f << QVector<int>{31, 224};
        QTest::newRow("before levels, white clipped") << true << 0.0f << 0.8f << QVector<int>{31, 224, 255};
    }
    void beforeLevels()
    {
        QFETCH(bool, beforeLevels);
        QFETCH(float, black);
        QFETCH(float, white);
        QFETCH(QVector<int>, bins);
        ClipSettings s = plainSettings(false);
        s.setHistogramSliderData({black, (black + white) / 2, white});
        QVERIFY(m_gl.setUp(s, Width, Height, 0, 0, Stretch, true));
        m_gl.processor()->setHistogramBeforeLevels(beforeLevels);
        m_gl.uploadRGB(picture(0.12f, 0.88f));
        m_gl.grade(ShaderProcessor::RGBA, false);
        // Each half of the picture fills one bin of the pass that counts it, but for the few
        // rows the 512 x 256 render filters across the middle.
        const double half = FullBin / 2.0;
        for (int c = 0; c < 3; ++c) {
            double rest = 0;
            const QMap<int, uint32_t> filled = filledBins(c);
            for (auto it = filled.cbegin(); it != filled.cend(); ++it) {
                if (bins.contains(it.key() / 2))
                    QVERIFY2(it.value() > 0.97 * half && it.value() <= half,
                             qPrintable(QString::number(it.key())));
                else
                    rest += it.value();
            }
            QVERIFY2(rest < 0.03 * 2 * FullBin,
                     qPrintable(QString::number(rest))); // every bin is there twice
            for (int bin : bins)
                QVERIFY(filled.contains(2 * bin) && filled.contains(2 * bin + 1));
        }
        // The picture the user looks at is levelled still: 0.88 is white below a white point of 0.88.
        const std::vector<float> graded = m_gl.readGraded();
        QCOMPARE(graded[0] == 1.0f, white < 0.88f);
    }

    // The preset thumbnail: the histogram pass's picture, rows bottom first.
    void currentFrameImage()
    {
        QVERIFY(m_gl.setUp(plainSettings(true), Width, Height, 0, 0, Stretch, true));
        m_gl.uploadRGB(picture(1.0f, 0.0f));
        m_gl.grade(ShaderProcessor::BGRA, false);
        std::unique_ptr<QImage> image(m_gl.processor()->currentFrameImage());
        QCOMPARE(image->size(), QSize(512, 256));
        QCOMPARE(image->format(), QImage::Format_RGBA8888);
        QCOMPARE(image->pixel(10, 5), qRgba(0, 0, 0, 255));
        QCOMPARE(image->pixel(500, 250), qRgba(255, 255, 255, 255));
        QCOMPARE(image->mirrored().pixel(10, 5), qRgba(255, 255, 255, 255));
    }

    void noHistogramWithoutArrays()
    {
        QVERIFY(m_gl.setUp(plainSettings(false), Width, Height));
        QSignalSpy ready(m_gl.processor(), &ShaderProcessor::histogramDataReady);
        m_gl.uploadRGB(picture(0.5f, 0.5f));
        m_gl.grade();
        QCOMPARE(ready.count(), 0);
    }

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestHistogram)
#include "tst_histogram.moc"
