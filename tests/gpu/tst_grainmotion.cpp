/*
 * Grades small frames on a real GL context and checks how the film grain is placed, blurred and
 * picked for a clip's gauge. The harness keeps one processor, which most tests renew with setUp
 * before reading its state. Motion tests grade a frame and then read back the offset, while the
 * gauge tests look at the blur, map and curve directly. Expected maps and curves come from the
 * shared cache and are compared by pointer.
 */
#include "film/GrainMapCache.h"
#include "tests/gpu/GlHarness.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Width = 64;
constexpr int Height = 48;

ClipSettings grainSettings(int amount, const QString& gauge = "35 mm Full Frame")
{
    ClipSettings s;
    s.setGrainAmount(amount);
    s.setGrainScaleName(gauge);
    return s;
}

} // namespace

class TestGrainMotion : public QObject
{
    Q_OBJECT

    QPointF gradeOnce()
    {
        m_gl.grade();
        return m_gl.processor()->grainOffset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(m_gl.isValid());
    }

    // Qt Test runs this before every test function and data row, so each starts from the same
    // random sequence whatever ran before it.
    void init() { srand(20240611); }

    void amountZeroNeverMoves()
    {
        QVERIFY(m_gl.setUp(grainSettings(0), Width, Height));
        m_gl.processor()->setGrainAnimated(true);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(gradeOnce(), QPointF(0, 0));
        // Switching animation off asks for one more move, as pausedGrainStaysPut shows, and an
        // amount of 0 has to hold that one back too.
        m_gl.processor()->setGrainAnimated(false);
        QCOMPARE(gradeOnce(), QPointF(0, 0));
    }

    // The move follows the C library's rand(): a quarter of the size, plus up to half of it.
    void moveFollowsRand()
    {
        QVERIFY(m_gl.setUp(grainSettings(100), Width, Height));
        // Seeded after setUp, so numbers drawn there cannot shift the pair read here.
        srand(99);
        const int rx = rand(), ry = rand();
        srand(99);
        const QPointF offset = gradeOnce();
        // From a start of 0 the first move gives x = 16 + 0..31 and y = 12 + 0..23, so it neither
        // wraps nor lands on zero.
        QCOMPARE(offset,
                 QPointF((Width / 4 + rx % (Width / 2)) % Width, (Height / 4 + ry % (Height / 2)) % Height));
    }

    // Paused: one move on request, then the same grain on every redraw.
    void pausedGrainStaysPut()
    {
        QVERIFY(m_gl.setUp(grainSettings(100), Width, Height));
        const QPointF first = gradeOnce();
        QVERIFY(first != QPointF(0, 0));
        QCOMPARE(gradeOnce(), first);
        QCOMPARE(gradeOnce(), first);
        m_gl.processor()->setGrainAnimated(false);
        const QPointF second = gradeOnce();
        QVERIFY(second != first);
        QCOMPARE(gradeOnce(), second);
    }

    void animatedGrainMovesEveryFrame()
    {
        QVERIFY(m_gl.setUp(grainSettings(100), Width, Height));
        m_gl.processor()->setGrainAnimated(true);
        QPointF previous = gradeOnce();
        int moves = 0;
        for (int i = 0; i < 6; ++i) {
            const QPointF offset = gradeOnce();
            QVERIFY(offset.x() >= 0 && offset.x() < Width && offset.y() >= 0 && offset.y() < Height);
            moves += offset != previous;
            previous = offset;
        }
        QVERIFY(moves >= 5);
    }

    void tinyOutputKeepsTheGrain()
    {
        // By the formula in moveFollowsRand a side of 2 moves by 0 + r % 1 = 0, and a side of 1
        // would take a remainder by 1 / 2 = 0, which is undefined.
        QVERIFY(m_gl.setUp(grainSettings(100), 2, 2, 1, 1));
        QCOMPARE(gradeOnce(), QPointF(0, 0));
    }

    void blurFollowsTheGauge()
    {
        QVERIFY(m_gl.setUp(grainSettings(100), Width, Height));
        ShaderProcessor* p = m_gl.processor();
        // One processor takes these steps in turn, so their order counts: 3.0 expects the 0.9 of
        // the 4.0 before it, and 2.5 the 1.0 of the 5.53 before it, though 2.43 expects 0.67.
        const std::pair<double, float> steps[] = {{2.0f, 0.55f}, {2.43f, 0.67f}, {4.0f, 0.9f}, {3.0, 0.9f},
                                                  {5.53f, 1.0f}, {2.5, 1.0f},    {1.0, 0.0f},  {0.69f, 0.0f}};
        for (const auto& step : steps) {
            QVERIFY(p->loadStock("5207", int32_t(ClipSettings::DefaultSourceType), step.first));
            QCOMPARE(p->blurAmount(), step.second);
        }
    }

    void plateFollowsTheOutputWidth_data()
    {
        QTest::addColumn<QSize>("output");
        QTest::addColumn<QString>("gauge");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QSize>("mapRequest");
        QTest::newRow("1080p, Super 35") << QSize(1920, 1080) << "Super 35"
                                         << "CP35" << QSize(1920, 1080);
        // 1920 x 0.69 = 1324.8 and 1080 x 0.69 = 745.2, with the fractions dropped.
        QTest::newRow("1080p, full frame") << QSize(1920, 1080) << "35 mm Full Frame"
                                           << "CP35" << QSize(1324, 745);
        QTest::newRow("2160p") << QSize(3840, 2160) << "Super 35"
                               << "CP16" << QSize(1920, 1080);
        QTest::newRow("6000 wide") << QSize(6000, 3000) << "Super 35"
                                   << "CP8" << QSize(1500, 750);
        // The CP8 rows ask for a quarter of the scaled output: 1920 x 5.53 / 4 = 2654.4 and 1080 x
        // 5.53 / 4 = 1493.1.
        QTest::newRow("1080p, 8 mm") << QSize(1920, 1080) << "8 mm"
                                     << "CP8" << QSize(2654, 1493);
    }
    void plateFollowsTheOutputWidth()
    {
        QFETCH(QSize, output);
        QFETCH(QString, gauge);
        QFETCH(QString, plate);
        QFETCH(QSize, mapRequest);
        // The frame stays 64 x 48 in every row, so only the output size and the gauge can change
        // the plate.
        std::unique_ptr<ShaderProcessor> p =
            m_gl.createProcessor(grainSettings(100, gauge), Width, Height, output.width(), output.height());
        QVERIFY(p);
        QVERIFY(p->grainMap());
        QCOMPARE(p->grainMap(), GrainMapCache::instance()->getGrainMap(
                                    plate.toStdString(), "5207", mapRequest.width(), mapRequest.height()));
    }

    // Another stock at the same gauge: the same map, the other stock's curve.
    void keepingTheGrainSizeSwitchesTheCurve()
    {
        QVERIFY(m_gl.setUp(grainSettings(100, "Super 16"), Width, Height));
        ShaderProcessor* p = m_gl.processor();
        const GrainMap* map = p->grainMap();
        QVERIFY(map);
        // A grain size of -1.0 keeps the current one, hence the blur of 0.55 that size 2.0 gives
        // in blurFollowsTheGauge.
        QVERIFY(p->loadStock("5213", int32_t(ClipSettings::DefaultSourceType), -1.0));
        QCOMPARE(p->blurAmount(), 0.55f);
        QCOMPARE(p->grainMap(), map);
        QCOMPARE(p->grainCurve(), GrainMapCache::instance()->getCurve("5213"));
        // If both stocks shared a curve, the comparison above would pass without any switch.
        QVERIFY(p->grainCurve() != GrainMapCache::instance()->getCurve("5207"));
    }

private:
    GlHarness m_gl;
};

QTEST_MAIN(TestGrainMotion)
#include "tst_grainmotion.moc"
