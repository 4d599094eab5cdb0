/*
 * Checks the GPU conversion between packed YUY2 and RGB against fixed or computed values, for
 * limited and full range and several matrices. The pixel tests share one order: set up the
 * harness, set the matrices on its processor, upload a frame, convert it to RGB, then read the
 * floats, or convert back and read the bytes. A matrix has to be set before the conversion that
 * uses it. The last test draws nothing: it builds its own processor from a record and asks which
 * matrices it chose.
 */
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "tests/gpu/GlHarness.h"
#include "tests/gpu/GradingReference.h"

#include <QOpenGLContext>
#include <QTest>
#include <QVector2D>

#include <cmath>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Must stay even: YUY2 stores pixels in pairs, and the index sums below take each row to hold
// whole pairs.
constexpr int Width = 64;
constexpr int Height = 48;
// Matrix codes of ISO/IEC 23091-2.
constexpr int BT709 = 1;
constexpr int BT601 = 5;

// Each turn appends four bytes for two pixels, so 64 by 48 gives 1536 pairs, 6144 bytes. Values
// above 127 may turn negative as char but keep their bits, so readers go through uchar.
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
    // When this fails, Qt Test skips the other tests, so none of them draws without a valid
    // harness.
    void initTestCase() { QVERIFY(m_gl.isValid()); }

    // Range 1 is limited (luma 16 to 235, chroma 16 to 240) and 2 is full (0 to 255). Chroma 128
    // is neutral in both, so black and white test the luma scaling alone.
    void knownColours_data()
    {
        QTest::addColumn<uint>("range");
        QTest::addColumn<int>("matrix");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<QVector3D>("expected");
        QTest::newRow("limited black") << 1u << BT709 << 16 << 128 << 128 << QVector3D(0, 0, 0);
        QTest::newRow("limited white") << 1u << BT709 << 235 << 128 << 128 << QVector3D(1, 1, 1);
        QTest::newRow("full black") << 2u << BT709 << 0 << 128 << 128 << QVector3D(0, 0, 0);
        QTest::newRow("full white") << 2u << BT709 << 255 << 128 << 128 << QVector3D(1, 1, 1);
        // Luma is (63 - 16) / 219 = 0.21461 and V is (240 - 128) / 224 = 0.5, so red is 0.21461 +
        // 1.5748 * 0.5 = 1.00201. Rounded codes land slightly outside 0 to 1, and the expected
        // values keep that excess: a clamped result would fail.
        QTest::newRow("limited red") << 1u << BT709 << 63 << 102 << 240
                                     << QVector3D(1.00201f, 0.00229f, -0.00077f);
        // Red of standard-definition video, limited and full range (as JPEG codes it).
        QTest::newRow("BT.601 limited red")
            << 1u << BT601 << 81 << 90 << 240 << QVector3D(0.99780f, -0.00188f, -0.00380f);
        QTest::newRow("BT.601 full red")
            << 2u << BT601 << 76 << 85 << 255 << QVector3D(0.99629f, 0.00040f, -0.00077f);
        QTest::newRow("BT.601 limited white") << 1u << BT601 << 235 << 128 << 128 << QVector3D(1, 1, 1);
    }
    void knownColours()
    {
        QFETCH(uint, range);
        QFETCH(int, matrix);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(QVector3D, expected);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        m_gl.processor()->setSourceMatrix(matrix);
        m_gl.uploadYUY2(uniformFrame(y, u, v));
        m_gl.convertToRGB();
        const std::vector<float> rgb = m_gl.readRGB();
        // The frame is uniform, so its first pixel stands for the rest. The tolerance is about a
        // twentieth of an 8-bit step (1/255).
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(rgb[c] - expected[c]) < 2e-4f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(rgb[c])));
        QCOMPARE(rgb[3], 1.0f);
    }

    // Every pixel reads its own luma and its pair's chroma.
    void everyPixel_data()
    {
        QTest::addColumn<uint>("range");
        QTest::addColumn<int>("matrix");
        QTest::newRow("limited") << 1u << BT709;
        QTest::newRow("full") << 2u << BT709;
        QTest::newRow("limited BT.601") << 1u << BT601;
        QTest::newRow("full BT.601") << 2u << BT601;
        QTest::newRow("limited BT.2020") << 1u << 9;
    }
    void everyPixel()
    {
        QFETCH(uint, range);
        QFETCH(int, matrix);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        m_gl.processor()->setSourceMatrix(matrix);
        // The red and blue luma weights; green takes what remains of 1, for BT.601 0.587.
        const QVector2D weights = matrix == BT601 ? QVector2D(0.299f, 0.114f)
                                  : matrix == 9   ? QVector2D(0.2627f, 0.0593f)
                                                  : QVector2D(0.2126f, 0.0722f);
        const QByteArray frame = randomFrame(7, 0, 255);
        m_gl.uploadYUY2(frame);
        m_gl.convertToRGB();
        const std::vector<float> rgb = m_gl.readRGB();
        const auto byte = [&](int index) { return int(uchar(frame[index])); };
        for (int row = 0; row < Height; ++row) {
            for (int x = 0; x < Width; ++x) {
                // Clearing the lowest bit of x finds the pair's first byte. For x = 5 in row 1
                // that is (64 + 4) * 2 = 136: luma at 138, U at 137, V at 139.
                const int pair = (row * Width + (x & ~1)) * 2;
                const int y = byte(pair + (x & 1) * 2), u = byte(pair + 1), v = byte(pair + 3);
                const QVector3D expected = matrix == BT709
                                               ? yuvToRGB(range == 2, y, u, v)
                                               : yuvToRGB(range == 2, y, u, v, weights.x(), weights.y());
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
        QTest::addColumn<int>("matrix");
        QTest::newRow("limited, legal values") << 1u << 16 << 235 << BT709;
        // Bytes outside the legal range must survive too: luma 0 becomes -16 / 219 = -0.073, which
        // an RGB picture clamped at 0 would lose.
        QTest::newRow("limited, any byte") << 1u << 0 << 255 << BT709;
        QTest::newRow("full") << 2u << 0 << 255 << BT709;
        QTest::newRow("BT.601 limited, any byte") << 1u << 0 << 255 << BT601;
        QTest::newRow("BT.601 full") << 2u << 0 << 255 << BT601;
    }
    void roundTrip()
    {
        QFETCH(uint, range);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, matrix);
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height, 0, 0, Stretch, false, range));
        // Both directions need the same matrix, or the second conversion would not undo the first.
        m_gl.processor()->setSourceMatrix(matrix);
        m_gl.processor()->setOutputMatrix(matrix);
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

    // A standard-definition picture written into a high-definition movie: read with its own
    // matrix, written with the output's.
    void convertsBetweenMatrices()
    {
        QVERIFY(m_gl.setUp(ClipSettings(), Width, Height));
        m_gl.processor()->setSourceMatrix(BT601);
        m_gl.processor()->setOutputMatrix(BT709);
        m_gl.uploadYUY2(uniformFrame(81, 90, 240));
        m_gl.convertToRGB();
        m_gl.convertToYUY2(false);
        const QByteArray back = m_gl.readYUY2();
        // The BT.709 limited red of knownColours, as Y, U, Y, V. The BT.601 codes are themselves
        // rounded, so the exact luma comes to about 62.1 instead of 63, hence the tolerance of one
        // code.
        const int expected[4] = {63, 102, 63, 240};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(std::abs(uchar(back[i]) - expected[i]) <= 1,
                     qPrintable(QString("byte %1: %2").arg(i).arg(uchar(back[i]))));
    }

    // Both matrices come from the record: its tag, or for an untagged file its height.
    void matricesFollowTheRecord_data()
    {
        QTest::addColumn<uint>("tag");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("matrix");
        QTest::newRow("BT.601, 576 lines") << 5u << 576 << 5;
        QTest::newRow("SMPTE 170M, 480 lines") << 6u << 480 << 6;
        // A tag wins over the height: 480 lines alone would suggest standard definition. Tag 2
        // means unspecified, and there the height decides.
        QTest::newRow("BT.709, 480 lines") << 1u << 480 << 1;
        QTest::newRow("untagged, 576 lines") << 2u << 576 << 5;
        QTest::newRow("untagged, 720 lines") << 2u << 720 << 1;
    }
    void matricesFollowTheRecord()
    {
        QFETCH(uint, tag);
        QFETCH(int, height);
        QFETCH(int, matrix);
        AssetMetadata asset;
        asset.width = Width;
        asset.height = height;
        asset.stride = Width * 2;
        asset.colorMatrix = tag;
        ClipSettings settings;
        // The record and settings are declared first, so they outlive the item built on their
        // addresses.
        const SequenceItem item(&asset, &settings);
        ShaderProcessor processor(QOpenGLContext::currentContext());
        QVERIFY(processor.initialize(&item, nullptr, 0, 0, Stretch));
        QCOMPARE(processor.sourceMatrix(), matrix);
        // No output matrix was set, so the output follows the source's.
        QCOMPARE(processor.outputMatrix(), matrix);
    }

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestColorConverter)
#include "tst_colorconverter.moc"
