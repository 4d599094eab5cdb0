#include "tests/gpu/GlHarness.h"
#include "tests/gpu/GradingReference.h"

#include <QTest>

#include <cmath>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Width = 64;
constexpr int Height = 48;

QByteArray uniformFrame(int y, int u, int v)
{
    QByteArray frame;
    for (int i = 0; i < Width * Height / 2; ++i)
        frame.append(char(y)).append(char(u)).append(char(y)).append(char(v));
    return frame;
}

QByteArray randomFrame(quint32 seed, int low, int high)
{
    return GlHarness::randomYUY2Frame(Width, Height, seed, low, high);
}

} // namespace

class TestColorConverter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_gl.isValid()); }

    void knownColours_data()
    {
        QTest::addColumn<uint>("range");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<QVector3D>("expected");
        QTest::newRow("limited black") << 1u << 16 << 128 << 128 << QVector3D(0, 0, 0);
        QTest::newRow("limited white") << 1u << 235 << 128 << 128 << QVector3D(1, 1, 1);
        QTest::newRow("full black") << 2u << 0 << 128 << 128 << QVector3D(0, 0, 0);
        QTest::newRow("full white") << 2u << 255 << 128 << 128 << QVector3D(1, 1, 1);
        QTest::newRow("limited red") << 1u << 63 << 102 << 240 << QVector3D(1.00201f, 0.00229f, -0.00077f);
    }
    void knownColours()
    {
        QFETCH(uint, range);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(QVector3D, expected);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        m_gl.uploadYUY2(uniformFrame(y, u, v));
        m_gl.convertToRGB();
        const std::vector<float> rgb = m_gl.readRGB();
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(rgb[c] - expected[c]) < 2e-4f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(rgb[c])));
        QCOMPARE(rgb[3], 1.0f);
    }

    // Every pixel reads its own luma and its pair's chroma.
    void everyPixel_data()
    {
        QTest::addColumn<uint>("range");
        QTest::newRow("limited") << 1u;
        QTest::newRow("full") << 2u;
    }
    void everyPixel()
    {
        QFETCH(uint, range);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        const QByteArray frame = randomFrame(7, 0, 255);
        m_gl.uploadYUY2(frame);
        m_gl.convertToRGB();
        const std::vector<float> rgb = m_gl.readRGB();
        const auto byte = [&](int index) { return int(uchar(frame[index])); };
        for (int row = 0; row < Height; ++row) {
            for (int x = 0; x < Width; ++x) {
                const int pair = (row * Width + (x & ~1)) * 2;
                const QVector3D expected =
                    yuvToRGB(range == 2, byte(pair + (x & 1) * 2), byte(pair + 1), byte(pair + 3));
                const float* got = &rgb[size_t(row * Width + x) * 4];
                for (int c = 0; c < 3; ++c)
                    QVERIFY2(std::fabs(got[c] - expected[c]) < 1e-4f,
                             qPrintable(mismatchText(x, row, c, got[c], expected[c])));
            }
        }
    }

    // YUY2 to RGB and back gives the same bytes.
    void roundTrip_data()
    {
        QTest::addColumn<uint>("range");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("limited, legal values") << 1u << 16 << 235;
        QTest::newRow("limited, any byte") << 1u << 0 << 255;
        QTest::newRow("full") << 2u << 0 << 255;
    }
    void roundTrip()
    {
        QFETCH(uint, range);
        QFETCH(int, low);
        QFETCH(int, high);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        const QByteArray frame = randomFrame(11, low, high);
        m_gl.uploadYUY2(frame);
        m_gl.convertToRGB();
        m_gl.convertToYUY2(false);
        const QByteArray back = m_gl.readYUY2();
        for (int i = 0; i < frame.size(); ++i)
            QVERIFY2(
                back[i] == frame[i],
                qPrintable(QString("byte %1: %2 for %3").arg(i).arg(uchar(back[i])).arg(uchar(frame[i]))));
    }

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestColorConverter)
#include "tst_colorconverter.moc"
