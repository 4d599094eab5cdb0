/*
 * Checks the wording, colours and bar values of the render page straight from static functions, so
 * no window or run is needed. Each table of rows feeds the test of the same name, which compares
 * one clock reading or one status per row.
 */
#include "render/RenderClock.h"
#include "render/VLRenderItemDelegate.h"

#include <QColor>
#include <QTest>

using namespace Velora;

class TestRenderPageTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clockTexts_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("max");
        QTest::addColumn<float>("speed");
        QTest::addColumn<QString>("elapsedText");
        QTest::addColumn<QString>("remainingText");
        // In milliseconds, and as qint64 because a value streamed into a row must have exactly the
        // type of its column. The bare numbers below are wrapped for the same reason.
        const qint64 minute = 60000;
        QTest::newRow("1 h 30 min") << 90 * minute << 10 << 10 << 1.0f << "1 hour"
                                    << "0 min";
        QTest::newRow("2 h") << 120 * minute << 10 << 10 << 1.0f << "2 hours"
                             << "0 min";
        QTest::newRow("59 s") << qint64(59000) << 10 << 10 << 1.0f << "0 min"
                              << "0 min";
        // Parts of a unit are dropped, not rounded: 61 s is 1 min, 59 s is 0 min and 90 minutes
        // are 1 hour.
        QTest::newRow("61 s") << qint64(61000) << 10 << 10 << 1.0f << "1 min"
                              << "0 min";
        QTest::newRow("120 s") << 2 * minute << 10 << 10 << 1.0f << "2 mins"
                               << "0 min";
        QTest::newRow("nothing done yet: elapsed x max") << minute << 0 << 10 << 0.0f << "1 min"
                                                         << "10 mins";
        // Elapsed time times frames left over frames done: 10 min x 5 / 5 = 10 min.
        QTest::newRow("half done") << 10 * minute << 5 << 10 << 1.0f << "10 mins"
                                   << "10 mins";
        // By elapsed time both rows need more than a day. At 1 fps the 99999 frames left here take
        // about 27.8 hours as well, while the 99 of the next row take 99 s, and a question mark is
        // expected there.
        QTest::newRow("a day or more, slow") << 20 * 60 * minute << 1 << 100000 << 1.0f << "20 hours"
                                             << "24+ hours";
        QTest::newRow("a day or more, fast") << 20 * 60 * minute << 1 << 100 << 1.0f << "20 hours"
                                             << "? min";
        QTest::newRow("stalled with frames left") << 20 * 60 * minute << 1 << 100 << 0.0f << "20 hours"
                                                  << "24+ hours";
        // 67109864 x 64 wraps to 64000 in 32 bits, which would read as one minute left.
        QTest::newRow("beyond 32 bits") << qint64(67109864) << 1 << 65 << 1.0f << "18 hours"
                                        << "? min";
    }
    void clockTexts()
    {
        QFETCH(qint64, elapsed);
        QFETCH(int, value);
        QFETCH(int, max);
        QFETCH(float, speed);
        QFETCH(QString, elapsedText);
        QFETCH(QString, remainingText);
        QCOMPARE(RenderClock::durationText(elapsed), elapsedText);
        QCOMPARE(RenderClock::remainingText(elapsed, value, max, speed), remainingText);
        QCOMPARE(RenderClock::speedText(12.4f), QString("12 fps"));
    }

    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("bar");
        const QColor red(Qt::red), green(Qt::green), grey(Qt::lightGray);
        // Negative numbers are states, while 0 and above count the frames written.
        QTest::newRow("failed") << -4 << "An error occured. File not rendered" << red << 0;
        QTest::newRow("skipped") << -3 << "File already exists. Not rendering" << red << 0;
        QTest::newRow("audio") << -2 << "Processing Audio and Timecode..." << grey << 0;
        // The frames are complete by this state, so the bar is full at 20, as it is for done.
        QTest::newRow("finalizing") << -41 << "Finalizing movie..." << grey << 20;
        QTest::newRow("queued") << -1 << "Queued 20 frames" << grey << 0;
        QTest::newRow("done") << -42 << "20 of 20 frames completed" << green << 20;
        QTest::newRow("started") << 0 << "0 of 20 frames completed" << grey << 0;
        QTest::newRow("running") << 7 << "7 of 20 frames completed" << grey << 7;
        // The text stops at the clip's 20 frames while the bar value is passed on as 25.
        QTest::newRow("topped up beyond the count") << 25 << "20 of 20 frames completed" << grey << 25;
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(int, bar);
        const VLRenderItemDelegate::StatusLine line = VLRenderItemDelegate::statusLine(status, 20);
        QCOMPARE(line.text, text);
        QCOMPARE(line.color, color);
        QCOMPARE(VLRenderItemDelegate::progressValue(status, 20), bar);
    }
};

// No widget is created and QColor is a plain value, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRenderPageTexts)
#include "tst_renderpagetexts.moc"
