/*
 * Checks the functions that fill film grading tables, and the converter that reads the CV/log
 * curve files, against values worked out by hand or in closed form. The slots ending in _data hold
 * rows of inputs and expected results; the slot of the same name runs once per row, calls the
 * function under test and compares within a tolerance. The exposure tests first write small
 * analytic curve files to a scratch folder, load them with readTables, then build a table through
 * the converter, so the files must be there before the read. Three-channel tables are interleaved,
 * so channel c of entry i sits at i * 3 + c.
 */
#include "film/GradingTables.h"
#include "film/LogConverter.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QVector4D>

#include <cmath>
#include <limits>
#include <vector>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

// The expected values rely on 4096 entries. Two input scales are in use: the lift/gamma/gain rows
// take x as entry / 4096, while the colour wheel and exposure rows take entry / 4095, where the
// last entry is exactly 1. Mixing them up shifts results near the top by about 0.00024.
constexpr int N = GradingTableSize;
const double Pi = 3.141592653589793;

// Per-channel exponents of the fixture curves, so that a swapped channel shows.
const double CurveExponent[3] = {1.0, 0.8, 1.25};

// CV-to-log: log = -3 + 6 v^g; log-to-CV its inverse.
// With a nanAt of 0 or more, that float of the CV-to-log table is NaN.
void writeCurveFixtures(const QString& folder, qint64 cvToLogBytes = LogConverter::TableFileBytes,
                        int nanAt = -1)
{
    QByteArray cvToLog, logToCV;
    // The two tables are sampled on different grids. CV-to-log divides by 65535, so its last entry
    // is code value 1 and log 3. Log-to-CV divides by 65536, which matches a lookup index of (log
    // + 3) * 65536 / 6, the scale the exposure test expects from readTables.
    for (uint32_t k = 0; k < LogConverter::TableEntries; ++k) {
        for (int c = 0; c < 3; ++c) {
            const float log = float(-3.0 + 6.0 * std::pow(k / 65535.0, CurveExponent[c]));
            const float cv = float(std::pow(k / 65536.0, 1.0 / CurveExponent[c]));
            cvToLog.append(reinterpret_cast<const char*>(&log), 4);
            logToCV.append(reinterpret_cast<const char*>(&cv), 4);
        }
    }
    // QVERIFY leaves by a bare return, so the lambda must have no result. The QFile closes when
    // the lambda ends, which puts the bytes on disk before a test goes on to read them.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // nanAt counts floats, not bytes or entries: 70000 is byte 280000, the second channel of entry
    // 23333. Four bytes replace four, so the file keeps its full length and a size check alone
    // can't catch it.
    if (nanAt >= 0) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        cvToLog.replace(nanAt * 4, 4, reinterpret_cast<const char*>(&nan), 4);
    }
    // Only the CV-to-log file can be cut short; the other one is written whole. Path and file name
    // are simply joined, so the folder must end in a slash.
    write(folder + LogConverter::cvToLogFileName(), cvToLog.left(int(cvToLogBytes)));
    write(folder + LogConverter::logToCVFileName(), logToCV);
}

// The fixture curves in closed form: the code value after an exposure of e log10 units.
double exposedCodeValue(double x, double e, int c)
{
    // On channel 0, where the exponent is 1, x = 0.2 with e = 0.6 gives log -3 + 1.2 + 0.6 = -1.2,
    // which comes back as 1.8 / 6 = 0.3. Clamping at -3 also keeps the base of the second power
    // from going negative, which would give NaN for a fractional exponent.
    const double log = -3.0 + 6.0 * std::pow(x, CurveExponent[c]) + e;
    const double clamped = std::min(3.0, std::max(-3.0, log));
    return std::min(1.0, std::pow((clamped + 3.0) / 6.0, 1.0 / CurveExponent[c]));
}

// The converter is not const because building the table leaves the exposure and the temperature
// offset in it, which the tests read back. The result of buildExposureTable is dropped here; the
// test for missing curves calls it directly to check that it is false.
std::vector<float> exposureTable(LogConverter& lc, float exposure, float offset)
{
    std::vector<float> table(N * 3);
    buildExposureTable(lc, exposure, offset, table.data());
    return table;
}

} // namespace

// Each slot can run alone and in any order, since the tests share no members. Qt Test finds the
// slots through the meta-object, so Q_OBJECT and the .moc include at the end of the file are both
// needed.
class TestGradingTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void softGainValues_data()
    {
        // The type of a column must match the streamed value and the QFETCH exactly, without
        // conversion. That is why the literals carry an f here and why other tests write 1920u or
        // qint64(0).
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("knee");
        QTest::addColumn<float>("expected");
        QTest::newRow("below threshold") << 0.5f << 1.1f << 0.08f << 0.55f;
        // The threshold is 1 - knee = 0.92. Here 0.9 * 1.1 = 0.99 lies above it and is bent down
        // to 0.97233, while the row before stays a plain product, 0.5 * 1.1 = 0.55.
        QTest::newRow("shoulder") << 0.9f << 1.1f << 0.08f << 0.97233f;
        // Full input must land on 1 whatever the gain, so the shoulder has to adapt to the gain
        // and not just cut off. The three gains are also the ones the temperature rows imply:
        // green and blue when cool, red when warm.
        QTest::newRow("one, gain 1.1") << 1.0f << 1.1f << 0.08f << 1.0f;
        QTest::newRow("one, gain 1.8") << 1.0f << 1.8f << 0.08f << 1.0f;
        QTest::newRow("one, gain 1.353") << 1.0f << 1.353f << 0.08f << 1.0f;
        // With a knee of 0 there is no shoulder and no clipping: 0.9 * 1.8 = 1.62 passes through
        // above 1.
        QTest::newRow("no knee") << 0.9f << 1.8f << 0.0f << 1.62f;
        // The gained value falls right on 0.92, where the straight part and the shoulder must
        // agree.
        QTest::newRow("at threshold") << 0.92f / 1.8f << 1.8f << 0.08f << 0.92f;
    }
    void softGainValues()
    {
        QFETCH(float, x);
        QFETCH(float, gain);
        QFETCH(float, knee);
        QFETCH(float, expected);
        QVERIFY2(std::fabs(softGain(x, gain, knee) - expected) < 2e-5f,
                 qPrintable(QString::number(softGain(x, gain, knee))));
    }

    // Around the circle one channel at a time moves linearly, by a full step per pi/3. From pi/2,
    // pure red, to 0.6 pi is 0.1 pi, so green has risen by 0.1 / (1/3) = 0.3.
    void hueToRGBValues_data()
    {
        QTest::addColumn<double>("theta");
        QTest::addColumn<QVector3D>("expected");
        QTest::newRow("0") << 0.0 << QVector3D(0.5f, 0.0f, 1.0f);
        QTest::newRow("pi/2") << Pi / 2 << QVector3D(1.0f, 0.0f, 0.0f);
        QTest::newRow("-pi/2") << -Pi / 2 << QVector3D(0.0f, 1.0f, 1.0f);
        QTest::newRow("pi/3") << Pi / 3 << QVector3D(1.0f, 0.0f, 0.5f);
        QTest::newRow("0.6 pi") << 0.6 * Pi << QVector3D(1.0f, 0.3f, 0.0f);
        QTest::newRow("pi") << Pi << QVector3D(0.5f, 1.0f, 0.0f);
        // Angles outside -pi to pi are held near the end and not wrapped. Wrapped, 4.0 would be
        // about -2.28, with red at 0 and some blue; the expected colour is almost that of pi.
        QTest::newRow("beyond pi") << 4.0 << QVector3D(0.50003f, 1.0f, 0.0f);
        QTest::newRow("-pi/3") << -Pi / 3 << QVector3D(0.0f, 0.5f, 1.0f);
        QTest::newRow("-2pi/3") << -2 * Pi / 3 << QVector3D(0.0f, 1.0f, 0.5f);
        QTest::newRow("-0.9 pi") << -0.9 * Pi << QVector3D(0.2f, 1.0f, 0.0f);
        QTest::newRow("below -pi") << -4.0 << QVector3D(0.49997f, 1.0f, 0.0f);
    }
    void hueToRGBValues()
    {
        QFETCH(double, theta);
        QFETCH(QVector3D, expected);
        float rgb[3];
        hueToRGB(float(theta), rgb);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(rgb[c] - expected[c]) < 1e-5f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(rgb[c])));
    }

    // With x = entry / 4096, the lift rows fit 1 - (1 - x) / lift, which leaves white in place,
    // and the gamma rows fit x to the power 2 - gamma. So gamma 1.5 at entry 1024 gives the square
    // root of 0.25, which is 0.5.
    void liftGammaGain_data()
    {
        QTest::addColumn<float>("lift");
        QTest::addColumn<float>("gamma");
        QTest::addColumn<float>("gain");
        QTest::addColumn<int>("entry");
        QTest::addColumn<double>("expected");
        QTest::newRow("neutral 0") << 1.0f << 1.0f << 1.0f << 0 << 0.0;
        QTest::newRow("neutral 1024") << 1.0f << 1.0f << 1.0f << 1024 << 0.25;
        QTest::newRow("neutral 4095") << 1.0f << 1.0f << 1.0f << 4095 << 4095.0 / 4096;
        QTest::newRow("lift 2, entry 0") << 2.0f << 1.0f << 1.0f << 0 << 0.5;
        QTest::newRow("lift 2, entry 4095") << 2.0f << 1.0f << 1.0f << 4095 << 0.5 + 0.5 * 4095.0 / 4096;
        // x = 0.244 would give 1 - 0.756 / 0.5 = -0.51, so the table must clip at 0. The last row
        // checks the same at the upper end, where 2 * 3000 / 4096 is above 1.
        QTest::newRow("lift 0.5 crushes") << 0.5f << 1.0f << 1.0f << 1000 << 0.0;
        QTest::newRow("lift 0.5, entry 3072") << 0.5f << 1.0f << 1.0f << 3072 << 0.5;
        QTest::newRow("gamma 1.5, entry 1024") << 1.0f << 1.5f << 1.0f << 1024 << 0.5;
        QTest::newRow("gamma 1.5, entry 9") << 1.0f << 1.5f << 1.0f << 9 << std::sqrt(9.0 / 4096);
        QTest::newRow("gamma 0.5, entry 2048") << 1.0f << 0.5f << 1.0f << 2048 << std::pow(0.5, 1.5);
        QTest::newRow("gain 2, entry 1000") << 1.0f << 1.0f << 2.0f << 1000 << 2000.0 / 4096;
        QTest::newRow("gain 2 clips") << 1.0f << 1.0f << 2.0f << 3000 << 1.0;
    }
    void liftGammaGain()
    {
        QFETCH(float, lift);
        QFETCH(float, gamma);
        QFETCH(float, gain);
        QFETCH(int, entry);
        QFETCH(double, expected);
        std::vector<float> table(N);
        buildLiftGammaGainTable(lift, gamma, gain, table.data());
        QVERIFY2(std::fabs(table[entry] - expected) < 1e-6,
                 qPrintable(QString::number(table[entry], 'g', 9)));
    }

    // Wheels 0, 1 and 2 act on the lows, mids and highs. The weights are (1 - x)^2, 4x(1 - x) and
    // x^2, divided by their sum, since they don't add up to 1 by themselves.
    void colorWheels_data()
    {
        QTest::addColumn<int>("wheel");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("theta");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QVector3D>("expected");
        // x = 0.2 (entry 819): weights 0.64, 0.64, 0.04 over 1.32; x = 0.6 (entry 2457): 0.16, 0.96, 0.36
        // over 1.48.
        QTest::newRow("centre is identity") << 0 << 0.0 << 0.0 << 2457 << QVector3D(0.6f, 0.6f, 0.6f);
        // The high wheel turns red 0.2 into 0.3, the other two leave it at 0.2: 0.64 * 0.2 + 0.64
        // * 0.2 + 0.04 * 0.3 = 0.268, then divided by 1.32. Green and blue are 0 in this hue and
        // stay at 0.2.
        QTest::newRow("high red, x 0.2")
            << 2 << 1.0 << Pi / 2 << 819 << QVector3D(0.268f / 1.32f, 0.2f, 0.2f);
        QTest::newRow("high red, x 0.6")
            << 2 << 1.0 << Pi / 2 << 2457 << QVector3D(0.996f / 1.48f, 0.6f, 0.6f);
        // At x = 1 the high wheel has all the weight and would lift red past 1, so this row also
        // covers clipping.
        QTest::newRow("high red, x 1") << 2 << 1.0 << Pi / 2 << 4095 << QVector3D(1.0f, 1.0f, 1.0f);
        QTest::newRow("low blue, x 0.2")
            << 0 << 1.0 << 0.0 << 819 << QVector3D(0.328f / 1.32f, 0.2f, 0.392f / 1.32f);
        QTest::newRow("low blue, x 0") << 0 << 1.0 << 0.0 << 0 << QVector3D(0.125f, 0.0f, 0.25f);
        QTest::newRow("mid cyan, x 0.6")
            << 1 << 1.0 << -Pi / 2 << 2457 << QVector3D(0.6f, 1.128f / 1.48f, 1.128f / 1.48f);
        // Half the radius gives half the shift: the mid tone is 0.725 here against 0.85 at full
        // radius, both starting from 0.6.
        QTest::newRow("mid half radius, x 0.6")
            << 1 << 0.5 << -Pi / 2 << 2457 << QVector3D(0.6f, 1.008f / 1.48f, 1.008f / 1.48f);
    }
    void colorWheels()
    {
        QFETCH(int, wheel);
        QFETCH(double, radius);
        QFETCH(double, theta);
        QFETCH(int, entry);
        QFETCH(QVector3D, expected);
        // The two wheels not under test keep radius 0, so they pass x through and the result shows
        // one wheel at a time.
        float radii[3] = {0, 0, 0}, thetas[3] = {0, 0, 0};
        radii[wheel] = float(radius);
        thetas[wheel] = float(theta);
        std::vector<float> table(N * 3);
        float colours[9];
        buildColorWheelsTable(ColorWheelParameters(), thetas[0], radii[0], thetas[1], radii[1], thetas[2],
                              radii[2], 1.0f, colours, table.data());
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(table[entry * 3 + c] - expected[c]) < 2e-6f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(table[entry * 3 + c], 0, 'g', 8)));
    }

    void colorWheelsAtRestAreTheRamp()
    {
        std::vector<float> table(N * 3), ramp(N * 3);
        float colours[9];
        // The angles are deliberately not 0: with every radius at 0 the hue must have no effect on
        // the table.
        buildColorWheelsTable(ColorWheelParameters(), 1.0f, 0.0f, -2.0f, 0.0f, 3.0f, 0.0f, 1.0f, colours,
                              table.data());
        fillIdentityRamp(ramp.data(), 3);
        for (int i = 0; i < N * 3; ++i)
            QVERIFY(std::fabs(table[i] - ramp[i]) < 1e-6f);
    }

    // The luma weights are 0.2126, 0.7152 and 0.0722. For the first row that is 0.2126 + 0.3576 +
    // 0.01805 = 0.58825. For half on red, 0.5 * 0.2126 = 0.1063 goes to all three channels and red
    // keeps 0.5 more.
    void saturation_data()
    {
        QTest::addColumn<float>("saturation");
        QTest::addColumn<QVector4D>("in");
        QTest::addColumn<QVector4D>("expected");
        QTest::newRow("0 gives luma")
            << 0.0f << QVector4D(1, 0.5f, 0.25f, 1) << QVector4D(0.58825f, 0.58825f, 0.58825f, 1);
        QTest::newRow("1 is identity")
            << 1.0f << QVector4D(0.9f, 0.2f, 0.4f, 1) << QVector4D(0.9f, 0.2f, 0.4f, 1);
        QTest::newRow("half on red") << 0.5f << QVector4D(1, 0, 0, 1)
                                     << QVector4D(0.6063f, 0.1063f, 0.1063f, 1);
        // Above 1 the matrix pushes away from luma, so 2 * 1 - 0.0722 = 1.9278 and the other
        // channels turn negative. The matrix itself doesn't clip.
        QTest::newRow("2 on blue") << 2.0f << QVector4D(0, 0, 1, 1)
                                   << QVector4D(-0.0722f, -0.0722f, 1.9278f, 1);
    }
    void saturation()
    {
        QFETCH(float, saturation);
        QFETCH(QVector4D, in);
        QFETCH(QVector4D, expected);
        // The vector stands on the left, as a row. Putting it on the right would apply the
        // transpose, which gives other results because the three luma weights differ.
        const QVector4D out = in * buildSaturationMatrix(saturation);
        for (int c = 0; c < 4; ++c)
            QVERIFY2(std::fabs(out[c] - expected[c]) < 1e-6f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(out[c])));
    }

    // The segment runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the way between.
    void catmullRomEnds()
    {
        const CurvePoint p0{0.1f, 0.0f}, p1{0.3f, 0.5f}, p2{0.7f, 1.0f}, p3{0.9f, 1.0f};
        QCOMPARE(catmullRom(p0, p1, p2, p3, 0.0f).x, 0.3f);
        QCOMPARE(catmullRom(p0, p1, p2, p3, 1.0f).y, 1.0f);
        // Half way: 0.5 (2 p1 + (p2 - p0) / 2 + (2 p0 - 5 p1 + 4 p2 - p3) / 4 + (3 p1 - p0 - 3 p2 + p3) / 8).
        QVERIFY(std::fabs(catmullRom(p0, p1, p2, p3, 0.5f).x - 0.5f) < 1e-6f);
        // For y this is 0.5 * (1 + 0.5 + 0.125 - 0.0625) = 0.78125, which is above the straight
        // midpoint of 0.75 because p3 is level with p2.
        QVERIFY(std::fabs(catmullRom(p0, p1, p2, p3, 0.5f).y - 0.78125f) < 1e-6f);
    }

    void levels_data()
    {
        QTest::addColumn<float>("black");
        QTest::addColumn<float>("mid");
        QTest::addColumn<float>("white");
        QTest::addColumn<int>("entry");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("default 0") << 0.0f << 0.5f << 1.0f << 0 << 0.0 << 1.0 / 4096;
        // The centre of 1000.5 with half a step either way accepts anything from 1000 / 4096 to
        // 1001 / 4096, so the test doesn't fix which end of its step an entry stands for.
        QTest::newRow("default 1000") << 0.0f << 0.5f << 1.0f << 1000 << 1000.5 / 4096 << 0.5 / 4096;
        QTest::newRow("default 4095") << 0.0f << 0.5f << 1.0f << 4095 << 4095.5 / 4096 << 0.5 / 4096;
        // Black 0.2 falls at 819.2 and white 0.8 at 3276.8, so 818 and 3300 lie outside and must
        // be exactly 0 and 1, hence the zero tolerance.
        QTest::newRow("0.2-0.8 below black") << 0.2f << 0.5f << 0.8f << 818 << 0.0 << 0.0;
        QTest::newRow("0.2-0.8 at black") << 0.2f << 0.5f << 0.8f << 819 << 0.0 << 0.002;
        QTest::newRow("0.2-0.8 at mid") << 0.2f << 0.5f << 0.8f << 2048 << 0.5 << 0.002;
        QTest::newRow("0.2-0.8 above white") << 0.2f << 0.5f << 0.8f << 3300 << 1.0 << 0.0;
        QTest::newRow("0.2-0.8 top") << 0.2f << 0.5f << 0.8f << 4095 << 1.0 << 0.0;
        QTest::newRow("too close: black moves") << 0.9995f << 0.9997f << 1.0f << 4086 << 0.0 << 0.0;
        // The black point asked for, 0.9995, lies at about 4094. Entry 4091 would then be 0, so a
        // value near one half shows that black and mid have both been moved down to make room.
        QTest::newRow("too close: mid at 0.999") << 0.9995f << 0.9997f << 1.0f << 4091 << 0.5 << 0.2;
        // At the dark end it is white that gives way: it was asked for at about 411.6 and must be
        // reached by entry 418, while entry 408, below black at 409.6, stays 0.
        QTest::newRow("too close, dark: white moves") << 0.1f << 0.1f << 0.1005f << 418 << 1.0 << 0.0;
        QTest::newRow("too close, dark: below black") << 0.1f << 0.1f << 0.1005f << 408 << 0.0 << 0.0;
    }
    void levels()
    {
        QFETCH(float, black);
        QFETCH(float, mid);
        QFETCH(float, white);
        QFETCH(int, entry);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        std::vector<CurvePoint> curve(N);
        std::vector<float> table(N);
        // Two steps that must run in this order: the first fills N points along the curve, the
        // second turns them into a table indexed by input.
        buildLevelsCurve(black, mid, white, curve.data());
        levelsTableFromCurve(curve.data(), table.data());
        // The comparison is <= and not <, since rows with a tolerance of 0 could never pass
        // otherwise.
        QVERIFY2(std::fabs(table[entry] - expected) <= tolerance,
                 qPrintable(QString::number(table[entry], 'g', 8)));
    }

    // The curve must rise without holes between black and white, whatever the points.
    void levelsAreMonotone_data()
    {
        QTest::addColumn<float>("black");
        QTest::addColumn<float>("mid");
        QTest::addColumn<float>("white");
        QTest::newRow("default") << 0.0f << 0.5f << 1.0f;
        QTest::newRow("mid near black") << 0.0f << 0.001f << 1.0f;
        QTest::newRow("mid near white") << 0.0f << 0.999f << 1.0f;
        QTest::newRow("narrow") << 0.4f << 0.45f << 0.5f;
        QTest::newRow("skewed") << 0.05f << 0.8f << 0.85f;
    }
    void levelsAreMonotone()
    {
        QFETCH(float, black);
        QFETCH(float, mid);
        QFETCH(float, white);
        std::vector<CurvePoint> curve(N);
        std::vector<float> table(N);
        buildLevelsCurve(black, mid, white, curve.data());
        levelsTableFromCurve(curve.data(), table.data());
        // Comparison starts just past black: for 0.4 first is 1639 and the first pair is 1639 and
        // 1640. An entry the curve points left unfilled at 0 would show up as a drop after a
        // higher neighbour.
        const int first = int(black * N) + 1;
        for (int i = first + 1; i < N; ++i)
            QVERIFY2(table[i] >= table[i - 1],
                     qPrintable(QString("entry %1: %2 after %3").arg(i).arg(table[i]).arg(table[i - 1])));
        // The last entry must be practically 1. A ramp of i / 4096 would stop at 0.99976 and fail.
        QVERIFY(table[N - 1] > 0.9999f);
    }

    // The weights of the first row are those of a Gaussian with a sigma of 1: 0.24420 / 0.40262 is
    // e^-0.5 and 0.05449 / 0.40262 is e^-2. An amount of 0 still leaves about 4 percent in each
    // direct neighbour.
    void blurWeights_data()
    {
        QTest::addColumn<uint>("width");
        QTest::addColumn<float>("amount");
        QTest::addColumn<QVector3D>("expected");
        QTest::newRow("1920, 1.0") << 1920u << 1.0f << QVector3D(0.40262f, 0.24420f, 0.05449f);
        QTest::newRow("3840, 0.55") << 3840u << 0.55f << QVector3D(0.38803f, 0.24466f, 0.06133f);
        QTest::newRow("no blur") << 1920u << 0.0f << QVector3D(0.92044f, 0.03978f, 0.0000032f);
    }
    void blurWeights()
    {
        QFETCH(uint, width);
        QFETCH(float, amount);
        QFETCH(QVector3D, expected);
        float w[3];
        buildBlurWeights(width, amount, w);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::fabs(w[i] - expected[i]) < 1e-5f,
                     qPrintable(QString("weight %1: %2").arg(i).arg(w[i], 0, 'g', 7)));
        // Three weights describe a symmetric kernel of five taps, so the outer two count twice.
        // The sum must be 1 or the blur would change the brightness.
        QVERIFY(std::fabs(w[0] + 2 * w[1] + 2 * w[2] - 1.0f) < 1e-6f);
    }

    // 5600 K is neutral. Fully cool, 3900 K below, the gains are 0.5, 1.1 and 1.8; fully warm,
    // 6400 K above, they are 1.353, 1 and 0.7. In between they scale linearly: 8800 K is half way,
    // so red gets 1.1765 and 0.5 becomes 0.58825.
    void temperature_data()
    {
        QTest::addColumn<float>("kelvin");
        QTest::addColumn<QVector3D>("in");
        QTest::addColumn<QVector3D>("expected");
        QTest::newRow("5600 unchanged")
            << 5600.0f << QVector3D(0.9f, 0.5f, 0.2f) << QVector3D(0.9f, 0.5f, 0.2f);
        QTest::newRow("1700 full cool")
            << 1700.0f << QVector3D(0.8f, 0.5f, 0.2f) << QVector3D(0.4f, 0.55f, 0.36f);
        // Green reaches 0.99 and blue 1.8, so both go through the shoulder checked in
        // softGainValues and end at 0.97233 and 1.
        QTest::newRow("1700 shoulder")
            << 1700.0f << QVector3D(1.0f, 0.9f, 1.0f) << QVector3D(0.5f, 0.97233f, 1.0f);
        QTest::newRow("12000 full warm")
            << 12000.0f << QVector3D(0.5f, 0.5f, 0.5f) << QVector3D(0.6765f, 0.5f, 0.35f);
        QTest::newRow("8800 half warm")
            << 8800.0f << QVector3D(0.5f, 0.5f, 0.5f) << QVector3D(0.58825f, 0.5f, 0.425f);
        // 18400 K is twice the full warm offset and the gains go on growing: red 1 + 2 * 0.353 =
        // 1.706, blue 1 - 2 * 0.3 = 0.4. The offset isn't limited to the warm end.
        QTest::newRow("beyond warm extrapolates")
            << 18400.0f << QVector3D(0.2f, 0.2f, 1.0f) << QVector3D(0.3412f, 0.2f, 0.4f);
    }
    void temperature()
    {
        QFETCH(float, kelvin);
        QFETCH(QVector3D, in);
        QFETCH(QVector3D, expected);
        LogConverter lc;
        lc.temperatureOffset = kelvin - 5600.0f;
        float r = in.x(), g = in.y(), b = in.z();
        applyTemperature(lc, r, g, b);
        const QVector3D out(r, g, b);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::fabs(out[c] - expected[c]) < 2e-5f,
                     qPrintable(QString("channel %1: %2").arg(c).arg(out[c])));
    }

    // Before any file is read, the linear range is already 10^-3 to 10^3, the same span as log -3
    // to 3 in the fixture curves, and no table counts as loaded.
    void converterDefaults()
    {
        const LogConverter lc;
        QCOMPARE(lc.linearMinimum, powf(10.0f, -3.0f));
        QCOMPARE(lc.linearMaximum, 1000.0f);
        QVERIFY(!lc.hasCVToLog() && !lc.hasLogToCV());
        QCOMPARE(lc.logToCVCount, 0u);
    }

    void exposure_data()
    {
        QTest::addColumn<float>("exposure");
        QTest::addColumn<float>("kelvin");
        QTest::addColumn<int>("entry");
        QTest::newRow("neutral 0") << 0.0f << 5600.0f << 0;
        QTest::newRow("neutral 819") << 0.0f << 5600.0f << 819;
        QTest::newRow("neutral 3000") << 0.0f << 5600.0f << 3000;
        QTest::newRow("neutral top") << 0.0f << 5600.0f << 4095;
        QTest::newRow("+0.6 at 819") << 0.6f << 5600.0f << 819;
        // On channel 0 this comes to log 2.73, close below the upper limit of 3, so it tests the
        // bright end without clamping. The last two rows go past the limits on all channels.
        QTest::newRow("+0.6 at 3500") << 0.6f << 5600.0f << 3500;
        QTest::newRow("-1.2 at 2457") << -1.2f << 5600.0f << 2457;
        QTest::newRow("-4 clamps to black") << -4.0f << 5600.0f << 1500;
        QTest::newRow("+7 clamps to white") << 7.0f << 5600.0f << 100;
    }
    void exposure()
    {
        QFETCH(float, exposure);
        QFETCH(float, kelvin);
        QFETCH(int, entry);
        const QString folder = TestEnvironment::scratchFolder("curves") + "/";
        writeCurveFixtures(folder);
        LogConverter lc;
        QVERIFY(lc.readTables(folder));
        // The scale turns a log offset from the minimum into a table index: 65536 entries over the
        // 6 log units of the fixtures.
        QCOMPARE(lc.logToCVScale, 65536.0f / 6.0f);
        const std::vector<float> table = exposureTable(lc, exposure, kelvin - 5600.0f);
        const double x = entry / 4095.0;
        for (int c = 0; c < 3; ++c) {
            const double expected = exposedCodeValue(x, exposure, c);
            QVERIFY2(
                std::fabs(table[entry * 3 + c] - expected) < 3e-4,
                qPrintable(
                    QString("channel %1: %2, expected %3").arg(c).arg(table[entry * 3 + c]).arg(expected)));
        }
        QCOMPARE(lc.exposure, exposure);
    }

    void temperatureGoesThroughTheCurves()
    {
        const QString folder = TestEnvironment::scratchFolder("curves-warm") + "/";
        writeCurveFixtures(folder);
        LogConverter lc;
        QVERIFY(lc.readTables(folder));
        // At exposure 0 the two curves cancel, so the temperature gains show up directly in the
        // code values, even on the channels whose exponent isn't 1.
        const std::vector<float> warm = exposureTable(lc, 0.0f, 6400.0f);
        QCOMPARE(lc.temperatureOffset, 6400.0f);
        // x = 0.2: red 0.2 x 1.353, green kept, blue 0.7 x 0.2.
        QVERIFY(std::fabs(warm[819 * 3 + 0] - 0.2706f) < 3e-4f);
        QVERIFY(std::fabs(warm[819 * 3 + 1] - 0.2f) < 3e-4f);
        QVERIFY(std::fabs(warm[819 * 3 + 2] - 0.14f) < 3e-4f);
    }

    // The installed curves are a consistent pair: at exposure 0 and 5600 K the table gives the
    // colours back; a stop up (log10 2) doubles the light that comes back as code values.
    void installedCurves()
    {
        DataRootGenerator generator(TestEnvironment::scratchFolder("installed"));
        QVERIFY(generator.writeLogTables());
        LogConverter lc;
        QVERIFY(lc.readTables(generator.resourcesFolder() + "/"));
        const std::vector<float> neutral = exposureTable(lc, 0.0f, 0.0f);
        float worst = 0.0f;
        for (int i = 0; i < N; ++i) {
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(neutral[i * 3 + c] - i / 4095.0f));
        }
        // The worst entry over the whole table counts, so one bad spot or one swapped channel is
        // enough to fail.
        QVERIFY2(worst < 2e-3f, qPrintable(QString::number(worst))); // under half an 8-bit step
        const std::vector<float> brighter = exposureTable(lc, float(std::log10(2.0)), 0.0f);
        // The comparison is strict and would fail where both tables sit at the same limit, so the
        // samples run from 100 to 1900, away from black and from the top of the range.
        for (int i = 100; i < 2000; i += 100) {
            for (int c = 0; c < 3; ++c)
                QVERIFY(brighter[i * 3 + c] > neutral[i * 3 + c]);
        }
    }

    void missingCurvesGiveTheRamp_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<qint64>("cvToLogBytes");
        QTest::addColumn<int>("nanAt");
        QTest::addColumn<QString>("message");
        const QString incomplete = "^Missing or incomplete CV/log table: .*CVtoLog";
        QTest::newRow("no files") << false << qint64(0) << -1 << incomplete;
        // Twelve bytes are one entry of three floats, so the file lacks just its last entry and
        // must still be refused.
        QTest::newRow("short file") << true << LogConverter::TableFileBytes - 12 << -1 << incomplete;
        QTest::newRow("NaN in a table")
            << true << LogConverter::TableFileBytes << 70000 << "^Could not read CV/log table: .*CVtoLog";
    }
    void missingCurvesGiveTheRamp()
    {
        QFETCH(bool, write);
        QFETCH(qint64, cvToLogBytes);
        QFETCH(int, nanAt);
        QFETCH(QString, message);
        // Each row has its own folder, named after its tag, so the row without files can't pick up
        // those written by another row.
        const QString folder =
            TestEnvironment::scratchFolder(QString("curves-%1").arg(QTest::currentDataTag())) + "/";
        if (write)
            writeCurveFixtures(folder, cvToLogBytes, nanAt);
        // This must come before readTables. It also makes the warning compulsory: the test fails
        // if no message matches the pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));
        LogConverter lc;
        QVERIFY(!lc.readTables(folder));
        // One bad file discards both tables, even in the rows where the log-to-CV file is
        // complete, so the converter never holds half a pair.
        QVERIFY(!lc.hasCVToLog() && !lc.hasLogToCV());
        // The fill of -1 lies outside the range of the ramp, so an entry that the fallback left
        // untouched would be noticed.
        std::vector<float> table(N * 3, -1.0f);
        // The builder reports failure but still fills in the identity ramp. The exposure of 0.5
        // has no effect: entry 2457 stays at 2457 / 4095 = 0.6.
        QVERIFY(!buildExposureTable(lc, 0.5f, 0.0f, table.data()));
        QCOMPARE(table[0], 0.0f);
        QCOMPARE(table[2457 * 3 + 1], 0.6f);
        QCOMPARE(table[4095 * 3 + 2], 1.0f);
    }
};

// This main creates no application object, so the tests and the code they call can't depend on an
// event loop or a QCoreApplication instance.
QTEST_APPLESS_MAIN(TestGradingTables)
#include "tst_gradingtables.moc"
