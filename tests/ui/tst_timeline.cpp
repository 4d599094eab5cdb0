/*
 * Drives the timeline widgets with simulated mouse input and checks what they emit, where they
 * place their parts and what they draw. The PositionSlider tests build a Timeline, click or drag
 * through WindowMouse and compare its ordered log or the slider's state with the expected one. Qt
 * Test calls each _data slot before the slot of the same name and runs that slot once per row. The
 * elapsed-time tests need no mouse: they set a frame and a rate on ElapsedTimeWidget and read back
 * its text or its painted pixels.
 */
#include "tests/support/EventWait.h"
#include "tests/support/WindowInput.h"
#include "ui/CustomSlider.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/PositionSlider.h"

#include <QSignalSpy>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

using namespace Velora;
using namespace Velora::Test;

namespace {

// A 600 px timeline of a 1000-frame clip trimmed to 0..1000, knob on frame 0, in a wider window
// so that drags can run past its ends; everything it sends is written down in order.
struct Timeline
{
    explicit Timeline(int frameCount = 1000, uint start = 0, uint end = 1000, int current = 0)
    {
        slider = new PositionSlider;
        slider->resize(600, 24);
        // The lambdas hold this, so a Timeline must stay where it was built. They are connected
        // before the set-up calls below, and tests compare the log from its first entry, so those
        // calls must leave it empty.
        QObject::connect(slider, &PositionSlider::startingHandleMoved,
                         [this](uint v) { log << QStringLiteral("start %1").arg(v); });
        QObject::connect(slider, &PositionSlider::endingHandleMoved,
                         [this](uint v) { log << QStringLiteral("end %1").arg(v); });
        QObject::connect(slider, &PositionSlider::startScrolling,
                         [this] { log << QStringLiteral("scrolling"); });
        QObject::connect(slider, &PositionSlider::stopScrolling,
                         [this] { log << QStringLiteral("stopped"); });
        QObject::connect(slider, &PositionSlider::valueChanged,
                         [this](int v) { log << QStringLiteral("value %1").arg(v); });
        QObject::connect(slider, &PositionSlider::trimHandlePressed,
                         [this] { log << QStringLiteral("trim begins"); });
        QObject::connect(slider, &PositionSlider::trimHandleReleased,
                         [this] { log << QStringLiteral("trim ends"); });
        // At x = 100 in a 1000 px window the slider has 100 px free on its left and 300 on its
        // right, so drags to -50 and 880 still end inside the window.
        shown = showInWindow(host, slider, QSize(1000, 100), QPoint(100, 30));
        slider->resetState();
        slider->setFrameCount(frameCount);
        slider->setStartPoint(start);
        slider->setEndPoint(end);
        slider->setCurrent(current);
        slider->relayout();
    }

    QWidget host;
    PositionSlider* slider = nullptr;
    QStringList log;
    // Left for the test to check: a QVERIFY in the constructor would only leave the constructor,
    // and the test would run on.
    bool shown = false;
};

} // namespace

class TestTimeline : public QObject
{
    Q_OBJECT
private slots:
    void pressOnTheTrackMovesTheKnob_data()
    {
        // A press at x is read as (x - 27) / 546 of the clip: 300 gives 0.5 and frame 500. At 10
        // the result is negative and held at 0; at 590 it would be 1031 and is held at 999, the
        // last frame.
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("frame");
        QTest::newRow("middle") << 300 << 500;
        QTest::newRow("left of the track") << 10 << 0;
        QTest::newRow("right of the track") << 590 << 999;
    }
    void pressOnTheTrackMovesTheKnob()
    {
        QFETCH(int, x);
        QFETCH(int, frame);
        Timeline t;
        QVERIFY(t.shown);
        QCOMPARE(t.slider->height(), 24);
        QCOMPARE(t.slider->knobPosition(), QPoint(15, 0));
        QCOMPARE(t.slider->startHandlePosition(), QPoint(27, 1));
        QCOMPARE(t.slider->endHandlePosition(), QPoint(546, 1));
        WindowMouse(t.slider).click(QPoint(x, 12));
        // A single entry: a press on the bare track sets the value without the scrolling and
        // stopped pair that a press on the knob sends.
        QCOMPARE(t.log, QStringList{QStringLiteral("value %1").arg(frame)});
        QCOMPARE(t.slider->current(), frame);
        // The cast cuts the fraction off: frame 999 gives 545.45 + 15 and so 560.
        QCOMPARE(t.slider->knobPosition().x(), static_cast<int>(546 * (frame / 1000.0f) + 15));
    }

    // Where the knob overlaps a handle, the end handle wins over the knob and the knob over the
    // start handle; a trim drag is bracketed so that it can be one undo step.
    void pressOrderAndHandleDrags_data()
    {
        // The types of columns, row values and QFETCH must agree exactly, hence the u suffix on
        // the trim points.
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<int>("current");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<uint>("startAfter");
        QTest::addColumn<uint>("endAfter");
        QTest::newRow("knob over the start handle")
            << 0u << 1000u << 0 << QPoint(30, 15) << 300
            << QStringList{"scrolling", "value 500", "value 500", "stopped"} << 0u << 1000u;
        // Within the knob's reach but beside its painted disc, where the handle shows.
        QTest::newRow("start handle beside the knob's disc")
            << 0u << 1000u << 0 << QPoint(35, 17) << 300
            << QStringList{"trim begins", "start 500", "value 500", "trim ends"} << 500u << 1000u;
        // (127 - 27) / 546 is 0.183, so frame 183. The knob stood on 0, before the new start, and
        // is pulled along, which adds the value entry.
        QTest::newRow("start handle carries the knob")
            << 0u << 1000u << 0 << QPoint(45, 20) << 127
            << QStringList{"trim begins", "start 183", "value 183", "trim ends"} << 183u << 1000u;
        // 880 is past the track, where the start is held one frame short of the end point: 1000 -
        // 1 = 999.
        QTest::newRow("start handle stops before the end")
            << 0u << 1000u << 0 << QPoint(45, 20) << 880
            << QStringList{"trim begins", "start 999", "value 999", "trim ends"} << 999u << 1000u;
        // Start 100 draws the handle at 54.6 + 27, cut to 81, so the press at 86 hits it. The knob
        // on 500 stays inside the trimmed range and sends nothing.
        QTest::newRow("start handle not before zero")
            << 100u << 1000u << 500 << QPoint(86, 20) << -50
            << QStringList{"trim begins", "start 0", "trim ends"} << 0u << 1000u;
        // The end handle is placed without the 27 px offset, so 300 / 546 gives 549. The end point
        // is exclusive for the knob, which drops from 999 to 548.
        QTest::newRow("end handle over the knob pushes it back")
            << 0u << 1000u << 999 << QPoint(568, 15) << 300
            << QStringList{"trim begins", "end 549", "value 548", "trim ends"} << 0u << 549u;
        // x = 0 asks for end 0, which is held at start + 1 = 401. The knob on 400 still fits, so
        // no value is sent.
        QTest::newRow("end handle stops after the start")
            << 400u << 1000u << 400 << QPoint(568, 15) << 0
            << QStringList{"trim begins", "end 401", "trim ends"} << 400u << 401u;
        // End 500 draws the handle at 273, just left of the press at 295. The limit is 1000 and
        // not 999, because the end point may lie one past the last frame.
        QTest::newRow("end handle stops at the frame count")
            << 0u << 500u << 0 << QPoint(295, 15) << 880
            << QStringList{"trim begins", "end 1000", "trim ends"} << 0u << 1000u;
    }
    void pressOrderAndHandleDrags()
    {
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(int, current);
        QFETCH(QPoint, pressAt);
        QFETCH(int, moveTo);
        QFETCH(QStringList, log);
        QFETCH(uint, startAfter);
        QFETCH(uint, endAfter);
        Timeline t(1000, start, end, current);
        QVERIFY(t.shown);
        WindowMouse(t.slider).drag(pressAt, QPoint(moveTo, 12));
        QCOMPARE(t.log, log);
        QCOMPARE(t.slider->startingPoint(), startAfter);
        QCOMPARE(t.slider->endingPoint(), endAfter);
        // Handles are placed from the frame, not left under the mouse: start 183 gives 126.9 and
        // so 126, though that drag ended at 127.
        QCOMPARE(t.slider->startHandlePosition().x(), static_cast<int>(546 * (startAfter / 1000.0f) + 27));
        QCOMPARE(t.slider->endHandlePosition().x(), static_cast<int>(546 * (endAfter / 1000.0f)));
    }

    void heldKnobRepeatsItsValue()
    {
        Timeline t(1000, 0, 1000, 500);
        QVERIFY(t.shown);
        WindowMouse mouse(t.slider);
        // Frame 500 draws the knob at 288, so this press lands on x = 300, which maps back to
        // frame 500.
        const QPoint knob = t.slider->knobPosition() + QPoint(12, 12);
        mouse.press(knob);
        QCOMPARE(t.log, QStringList{"scrolling"});
        // No mouse movement happens here, so both value entries have to come from holding the
        // button down.
        QVERIFY2(waitFor([&] { return t.log.size() == 3; }, ModelAnswerMs),
                 waited("t.log.size() == 3", ModelAnswerMs));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(t.log, (QStringList{"scrolling", "value 500", "value 500"}));
        mouse.release(knob);
        QCOMPARE(t.log, (QStringList{"scrolling", "value 500", "value 500", "value 500", "stopped"}));
        // The release adds one last value; silence after it shows that the repeating has ended.
        QTest::qWait(700);
        QCOMPARE(t.log.size(), 5);
    }

    void noClipOrBadPointsNeverDivideOrGoNegative()
    {
        // With 0 frames, a position taken as a share of the clip would divide by zero. The parts
        // are expected at the ends of the track, and mouse input must leave the current frame and
        // the start at 0.
        Timeline t(0, 0, PositionSlider::UnsetPoint, 0);
        QVERIFY(t.shown);
        QCOMPARE(t.slider->knobPosition(), QPoint(15, 0));
        QCOMPARE(t.slider->startHandlePosition(), QPoint(27, 1));
        QCOMPARE(t.slider->endHandlePosition(), QPoint(546, 1));
        WindowMouse mouse(t.slider);
        mouse.click(QPoint(300, 12));
        QCOMPARE(t.slider->current(), 0);
        mouse.drag(QPoint(45, 20), QPoint(400, 12));
        QCOMPARE(t.slider->startingPoint(), 0u);

        // A clip with no ending point: the end handle rests at the track's end, the knob stays on the clip.
        t.slider->setFrameCount(100);
        t.slider->relayout();
        QCOMPARE(t.slider->endHandlePosition(), QPoint(546, 1));
        t.log.clear();
        mouse.click(QPoint(590, 12));
        QCOMPARE(t.log, QStringList{"value 99"});
        // There is no end point to stop the start handle, so it is held at the last frame, 99 of
        // 100.
        mouse.drag(QPoint(45, 20), QPoint(990, 12));
        QCOMPARE(t.slider->startingPoint(), 99u);

        // A position past the end is drawn at the end of the track.
        t.slider->setCurrent(5000);
        t.slider->relayout();
        QCOMPARE(t.slider->knobPosition(), QPoint(546 + 15, 0));

        // No room for a track at all.
        t.slider->resize(54, 24);
        // 54 px leaves a track of 0 px, and 10 px would make it -44. Nothing is compared after
        // these clicks; they only have to return.
        mouse.click(QPoint(30, 12));
        t.slider->resize(10, 24);
        mouse.click(QPoint(5, 12));
    }

    void customSliderJumpsToTheClick_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<int>("value");
        // On the 200 px slider x = 110 is 55 % of the width. Inverted, the value counts from the
        // other end: 100 - 55 = 45.
        QTest::newRow("groove") << 110 << false << 55;
        QTest::newRow("left end") << 2 << false << 0;
        QTest::newRow("right end") << 198 << false << 99;
        QTest::newRow("inverted") << 110 << true << 45;
    }
    void customSliderJumpsToTheClick()
    {
        QFETCH(int, x);
        QFETCH(bool, inverted);
        QFETCH(int, value);
        QWidget host;
        auto* slider = new CustomSlider(Qt::Horizontal);
        // Fixed groove and handle sizes keep the geometry from depending on the platform's style.
        slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #333; }"
                           "QSlider::handle:horizontal { width: 20px; margin: -6px 0; background: #999; }"));
        slider->setRange(0, 100);
        // 80 is none of the expected results, so the click in each row must change the value. It
        // is set before the connections and so stays out of the log.
        slider->setValue(80);
        slider->setInvertedAppearance(inverted);
        slider->resize(200, 20);
        QVERIFY(showInWindow(host, slider, QSize(300, 100)));
        QStringList log;
        connect(slider, &QSlider::sliderPressed, [&log] { log << QStringLiteral("pressed"); });
        connect(slider, &QSlider::valueChanged, [&log](int v) { log << QStringLiteral("value %1").arg(v); });
        WindowMouse(slider).click(QPoint(x, 10));
        QCOMPARE(slider->value(), value);
        // The press must be announced before the value changes; after that, further values besides
        // the expected one are accepted.
        QCOMPARE(log.first(), QStringLiteral("pressed"));
        QVERIFY(log.contains(QStringLiteral("value %1").arg(value)));
    }

    void elapsedTimeTexts_data()
    {
        QTest::addColumn<uint>("frame");
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 fps") << 90u << 30.0f << "00:00:03:00";
        // The frames field counts from the first frame of the shown second.
        QTest::newRow("29.97 fps") << 29u << 29.97f << "00:00:00:29";
        // 1000 / 29.97 is 33.37, so second 33. Its first frame is 989.01 rounded up, 990, and 1000
        // - 990 = 10.
        QTest::newRow("29.97 fps, later") << 1000u << 29.97f << "00:00:33:10";
        // Second 33 starts at frame 990 and second 34 at 1018.98 rounded up, 1019. That leaves 29
        // frames, numbered 0 to 28.
        QTest::newRow("30000/1001 fps, a second of 29 frames")
            << 1018u << float(30000.0 / 1001.0) << "00:00:33:28";
        QTest::newRow("30000/1001 fps, after it") << 1019u << float(30000.0 / 1001.0) << "00:00:34:00";
        // An hour is 86313.69 frames, so 86314 is the first frame at or after it and 86313 the
        // last one before.
        QTest::newRow("24000/1001 fps, an hour") << 86314u << float(24000.0 / 1001.0) << "01:00:00:00";
        QTest::newRow("24000/1001 fps, before the hour")
            << 86313u << float(24000.0 / 1001.0) << "00:59:59:23";
        // Frame numbers reach 119 at this rate, so the field widens to three digits.
        QTest::newRow("120 fps") << 150u << 120.0f << "00:00:01:030";
        QTest::newRow("1000 fps") << 1999u << 1000.0f << "00:00:01:999";
        QTest::newRow("1 fps, a day") << 86400u << 1.0f << "24:00:00:00";
        QTest::newRow("1 fps, a day and an hour") << 90000u << 1.0f << "25:00:00:00";
        QTest::newRow("25 fps, 100 hours") << 9000000u << 25.0f << "100:00:00:00";
        QTest::newRow("rate 0") << 90u << 0.0f << "00:00:00:00";
        QTest::newRow("negative rate") << 90u << -25.0f << "00:00:00:00";
        QTest::newRow("rate not a number") << 90u << std::numeric_limits<float>::quiet_NaN() << "00:00:00:00";
        QTest::newRow("below one frame a second") << 3u << 0.5f << "00:00:06:00";
        // 4294967295 seconds do not fit a signed 32-bit count. They make 1193046 hours and 1695 s,
        // which is 28:15.
        QTest::newRow("last frame at 1 fps") << 0xFFFFFFFFu << 1.0f << "1193046:28:15:00";
    }
    void elapsedTimeTexts()
    {
        QFETCH(uint, frame);
        QFETCH(float, rate);
        QFETCH(QString, text);
        ElapsedTimeWidget widget;
        QCOMPARE(widget.width(), 126);
        QCOMPARE(widget.text(), QStringLiteral("00:00:00:00"));
        widget.setTime(frame, rate);
        QCOMPARE(widget.text(), text);
        // A time, then no rate: the fixed text again.
        widget.setTime(frame, 0.0f);
        QCOMPARE(widget.text(), QStringLiteral("00:00:00:00"));
    }

    // Frame after frame the shown time only goes forward, each second starts at frame 0 and holds
    // no more frames than the rate rounded up.
    void elapsedTimeNeverGoesBack_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("23.976") << 24000.0 / 1001.0;
        QTest::newRow("25") << 25.0;
        QTest::newRow("29.97") << 30000.0 / 1001.0;
        QTest::newRow("30") << 30.0;
        QTest::newRow("59.94") << 60000.0 / 1001.0;
        QTest::newRow("120") << 120.0;
    }
    void elapsedTimeNeverGoesBack()
    {
        QFETCH(double, rate);
        ElapsedTimeWidget widget;
        // Read digit by digit: a split into strings would cost more than the widget under test,
        // at every one of the frames below.
        const auto fields = [&](uint frame) {
            widget.setTime(frame, float(rate));
            // Hours, minutes, seconds, frames: std::array compares from the first element on, so a
            // later time is also the greater array.
            std::array<long long, 4> parts{};
            size_t part = 0;
            for (const QChar c : widget.text()) {
                if (c == QLatin1Char(':'))
                    ++part;
                else if (part < parts.size())
                    parts[part] = parts[part] * 10 + c.digitValue();
            }
            return parts;
        };
        const long long perSecond = static_cast<long long>(std::ceil(rate));
        std::array<long long, 4> last = fields(0);
        QCOMPARE(last, (std::array<long long, 4>{0, 0, 0, 0}));
        // Two hours and a bit, every frame.
        const uint frames = uint(rate * 7300.0);
        for (uint frame = 1; frame < frames; ++frame) {
            const std::array<long long, 4> now = fields(frame);
            // Seconds are enough to see the change: when a minute or an hour turns, they go from
            // 59 to 0.
            const bool newSecond = now[2] != last[2];
            // Strictly greater, so the same time shown for two frames fails too.
            if (!(now > last) || now[3] >= perSecond || (newSecond && now[3] != 0))
                QFAIL(qPrintable(
                    QStringLiteral("frame %1: %2 after the time before").arg(frame).arg(widget.text())));
            last = now;
        }
    }

    void timeIsDrawnAgainstTheRightEdge()
    {
        ElapsedTimeWidget widget;
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::white);
        widget.setPalette(palette);
        widget.resize(126, 30);
        widget.setTime(150, 120.0f);
        const QImage painted = widget.grab().toImage();
        // The box starts inside out, so the first bright pixel sets all four sides; right stays -1
        // if nothing was drawn.
        int left = painted.width(), right = -1, top = painted.height(), bottom = -1;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                if (qGray(painted.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY(right >= 0);
        QVERIFY2(right >= 126 - 4 && left > 10, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        // top + bottom is twice the middle, so the text may sit at most 1.5 px away from y = 15.
        QVERIFY(std::abs((top + bottom) - 30) <= 3);
    }
};

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
