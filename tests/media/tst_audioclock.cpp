#include "media/AudioClock.h"

#include <QTest>

#include <cmath>

using namespace Velora;

namespace {

// What a device reports having played at wall time t (ms) when it plays at rate times real
// time from start: whole steps of its buffer granularity, so up to a step behind.
double deviceReading(double t, double rate, double start, double step)
{
    return std::floor((t - start) * rate / step) * step;
}

} // namespace

class TestAudioClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Readings in coarse steps, taken at frame ticks, give a clock much finer than the steps,
    // also from a device a little slower or faster than the wall clock.
    void smoothsCoarseReadings_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("step");
        QTest::newRow("real time, 21 ms steps") << 1.0 << 21.3;
        QTest::newRow("0.5% slow, 21 ms steps") << 0.995 << 21.3;
        QTest::newRow("0.5% fast, 42 ms steps") << 1.005 << 42.6;
    }
    void smoothsCoarseReadings()
    {
        QFETCH(double, rate);
        QFETCH(double, step);
        AudioClock clock;
        QVERIFY(!clock.isValid());
        double worst = 0.0;
        // 40 s of ticks 37 ms apart, so the readings fall at every phase of the steps.
        for (double t = 1000.0; t < 41000.0; t += 37.0) {
            clock.addReading(t, deviceReading(t, rate, 1000.0, step));
            QVERIFY(clock.isValid());
            const double truth = (t + 20.0 - 1000.0) * rate;
            // The error against a constant lag of half a step, once the clock has settled.
            if (t > 3000.0)
                worst = std::max(worst, std::abs(clock.at(t + 20.0) - (truth - step / 2)));
        }
        QVERIFY2(worst < step / 3, qPrintable(QString::number(worst)));
    }

    // A reading far from the clock (the sound held up, a new stream) is taken as it is.
    void startsOverAtAJump()
    {
        AudioClock clock;
        for (double t = 0.0; t < 2000.0; t += 40.0)
            clock.addReading(t, t);
        clock.addReading(2000.0, 1700.0);
        QCOMPARE(clock.at(2000.0), 1700.0);
        clock.reset();
        QVERIFY(!clock.isValid());
        clock.addReading(5000.0, 100.0);
        QCOMPARE(clock.at(5040.0), 140.0);
    }

    // A device that has run dry reports the same time again and again: the clock waits for it.
    void standsStillWithTheSound()
    {
        AudioClock clock;
        for (double t = 0.0; t < 2000.0; t += 40.0)
            clock.addReading(t, t);
        QCOMPARE(clock.at(2000.0), 2000.0);
        for (double t = 2000.0; t < 3000.0; t += 40.0)
            clock.addReading(t, 1960.0);
        QVERIFY(clock.at(3000.0) <= 1960.0 + AudioClock::MaxAheadMs);
        QVERIFY(clock.at(5000.0) <= 1960.0 + AudioClock::MaxAheadMs);
    }
};

QTEST_APPLESS_MAIN(TestAudioClock)
#include "tst_audioclock.moc"
