/*
 * Checks the levels slider and histogram widgets from the outside, through mouse input, signals
 * and painted pixels. The slider tests place a widget in a window, press at the tip of a handle,
 * move the pointer and compare the emitted values with the widget's own state and handle
 * positions. The histogram tests write counts straight into the widget's bin arrays, grab an image
 * and compare chosen pixels with the bare backdrop. Each test builds its own widgets, so no state
 * passes between them.
 */
#include "tests/support/WindowInput.h"
#include "ui/VLHistogramSlider.h"
#include "ui/VLHistogramWidget.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The tolerance is under a third of one pixel of handle travel (1/328 is about 0.003), so it
// absorbs float rounding but not a one-pixel error. A NaN on either side gives false.
bool near(float a, float b)
{
    return std::abs(a - b) < 1e-3f;
}

// The tip of a handle resting at value v, inside its arrow.
QPoint tipOf(float v)
{
    // Handles travel 328 px and the tip sits 15 px right of the handle's left edge, so 0.5 gives x
    // = 164 + 15 = 179.
    return QPoint(static_cast<int>(v * 328) + 15, 15);
}

} // namespace

class TestLevels : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndHandlePlaces()
    {
        VLHistogramSlider slider;
        QCOMPARE(slider.size(), QSize(358, 19));
        QCOMPARE(slider.values(), (HistogramSliderData{0.0f, 0.5f, 1.0f}));
        QCOMPARE(slider.handleX(0), 0);
        QCOMPARE(slider.handleX(1), 164);
        QCOMPARE(slider.handleX(2), 328);
    }

    // Grab one handle from the resting values 0, 0.5, 1, then set the row's values and move.
    void handleMoves_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<HistogramSliderData>("start");
        QTest::addColumn<int>("x");
        QTest::addColumn<HistogramSliderData>("result");
        // The value comes from the pointer less the tip offset: (100 - 15) / 328, about 0.259.
        QTest::newRow("mid follows the tip")
            << 1 << HistogramSliderData{0, 0.5f, 1} << 100 << HistogramSliderData{0, 85.0f / 328, 1};
        // Black is held 0.01 below mid's starting value, at 0.49. Mid then keeps its relative
        // place between the ends: halfway from 0.49 to 1 is 0.745.
        QTest::newRow("black stops short of mid")
            << 0 << HistogramSliderData{0, 0.5f, 1} << 300 << HistogramSliderData{0.49f, 0.745f, 1};
        QTest::newRow("white stops short of mid")
            << 2 << HistogramSliderData{0, 0.5f, 1} << 0 << HistogramSliderData{0, 0.255f, 0.51f};
        QTest::newRow("mid stays above black")
            << 1 << HistogramSliderData{0.2f, 0.5f, 1} << 0 << HistogramSliderData{0.2f, 0.21f, 1};
        // With black and white 0.01 apart, the limits cross: at least 0.21 from black, at most
        // 0.20 from white. The lower limit is expected to decide.
        QTest::newRow("mid lower bound wins") << 1 << HistogramSliderData{0.2f, 0.205f, 0.21f} << 200
                                              << HistogramSliderData{0.2f, 0.21f, 0.21f};
        // Mid began (0.5 - 0.3) / (1 - 0.3) of the way from black to white, and that fraction is
        // kept once black reaches 0.
        QTest::newRow("black not below zero, mid keeps its place")
            << 0 << HistogramSliderData{0.3f, 0.5f, 1} << -40 << HistogramSliderData{0, 0.2f / 0.7f, 1};
        QTest::newRow("white not above one")
            << 2 << HistogramSliderData{0, 0.5f, 0.8f} << 500 << HistogramSliderData{0, 0.625f, 1};
    }
    void handleMoves()
    {
        QFETCH(int, handle);
        QFETCH(HistogramSliderData, start);
        QFETCH(int, x);
        QFETCH(HistogramSliderData, result);
        QWidget host;
        auto* slider = new VLHistogramSlider;
        QVERIFY(showInWindow(host, slider, QSize(700, 100), QPoint(60, 40)));
        QSignalSpy pressed(slider, &VLHistogramSlider::sliderPressed);
        QSignalSpy changed(slider, &VLHistogramSlider::valuesChanged);
        WindowMouse mouse(slider);
        const float resting[] = {0.0f, 0.5f, 1.0f};
        // The press uses the resting position because the row's start values are set only after
        // the handle is grabbed.
        mouse.press(tipOf(resting[handle]));
        QCOMPARE(pressed.count(), 1);
        // Grabbing a handle exactly at its tip must not shift any value.
        QCOMPARE(slider->values(), (HistogramSliderData{0, 0.5f, 1}));
        slider->setValues(start);
        mouse.move(QPoint(x, 10));
        // A count of one covers both setValues and the move, so setting values from code has to
        // stay silent while the drag emits.
        QCOMPARE(changed.count(), 1);
        const auto sent = changed.last().first().value<HistogramSliderData>();
        QCOMPARE(sent, slider->values());
        QVERIFY2(near(sent.black, result.black) && near(sent.mid, result.mid) &&
                     near(sent.white, result.white),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(sent.black).arg(sent.mid).arg(sent.white)));
        QCOMPARE(slider->handleX(0), static_cast<int>(sent.black * 328));
        QCOMPARE(slider->handleX(1), static_cast<int>(sent.mid * 328));
        QCOMPARE(slider->handleX(2), static_cast<int>(sent.white * 328));
        mouse.release(QPoint(x, 10));
        // After the release the handle is let go, so further movement must emit nothing.
        mouse.move(QPoint(x + 20, 10));
        QCOMPARE(changed.count(), 1);
    }

    void pressBetweenHandlesGrabsNothing()
    {
        QWidget host;
        auto* slider = new VLHistogramSlider;
        QVERIFY(showInWindow(host, slider, QSize(500, 100)));
        QSignalSpy pressed(slider, &VLHistogramSlider::sliderPressed);
        QSignalSpy changed(slider, &VLHistogramSlider::valuesChanged);
        WindowMouse mouse(slider);
        mouse.press(QPoint(100, 10));
        mouse.move(QPoint(150, 10));
        // This move crosses the mid handle, whose tip is at x = 179; a handle is taken only by a
        // press, not by passing over it.
        mouse.move(QPoint(250, 10));
        mouse.release(QPoint(250, 10));
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(slider->values(), (HistogramSliderData{0, 0.5f, 1}));
    }

    void levelsOutsideTheRangeStayOnTheStrip()
    {
        QWidget host;
        auto* slider = new VLHistogramSlider;
        QVERIFY(showInWindow(host, slider, QSize(500, 100)));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        slider->setValues(HistogramSliderData{-0.5f, nan, 3.0f});
        QCOMPARE(slider->handleX(0), 0);
        QCOMPARE(slider->handleX(1), 0);
        QCOMPARE(slider->handleX(2), 328);
        // The stored value stays as given; only the handle position is limited to 0..328, with NaN
        // placed at 0.
        QCOMPARE(slider->values().white, 3.0f);
        // A drag from such values still ends on the strip.
        QSignalSpy changed(slider, &VLHistogramSlider::valuesChanged);
        WindowMouse mouse(slider);
        mouse.press(tipOf(1.0f));
        // (470 - 15) / 328 is about 1.39, so the drag has to clamp white to 1.
        mouse.move(QPoint(470, 10));
        mouse.release(QPoint(470, 10));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(slider->values().white, 1.0f);
        QVERIFY(slider->handleX(1) >= 0 && slider->handleX(1) <= 328);
    }

    void emptyHistogramIsFlat()
    {
        VLHistogramWidget histogram;
        QCOMPARE(histogram.size(), QSize(358, 119));
        // Both images are brought to the same format so that whole-image and raw pixel comparisons
        // are like for like.
        const QImage backdrop =
            QImage(QStringLiteral(":/images/histogram_bg")).convertToFormat(QImage::Format_RGB32);
        const QImage painted = histogram.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Everything above the curves' bottom line is the backdrop, the clip-bar corners included.
        QCOMPARE(painted.copy(0, 0, 358, 115), backdrop.copy(0, 0, 358, 115));
        QCOMPARE(painted.pixel(3, 118), backdrop.pixel(3, 118));
        QCOMPARE(painted.pixel(350, 118), backdrop.pixel(350, 118));
        // The three flat curves add up to grey along the bottom.
        const QColor bottom = painted.pixelColor(180, 118);
        QVERIFY(bottom.red() > backdrop.pixelColor(180, 118).red() + 40);
        QVERIFY(std::abs(bottom.red() - bottom.green()) < 8 && std::abs(bottom.green() - bottom.blue()) < 8);
    }

    void clipBarsAndCurveTop()
    {
        VLHistogramWidget histogram;
        uint32_t** bins = histogram.binArrays();
        // One pixel of bar height stands for 3600 counts (180 * 20). The first and last bins
        // appear as bars at the sides, apart from the curves.
        bins[0][0] = 3600;            // a red bar 1 px high at x 2
        bins[2][511] = 180 * 20 * 50; // a blue bar 50 px high at x 352
        // This count exceeds the signed 32-bit maximum, so a height computed through a signed int
        // could turn negative instead of stopping at the top.
        bins[1][256] = 4000000000u;   // far past the top: drawn 117 px high
        const QImage painted = histogram.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage backdrop =
            QImage(QStringLiteral(":/images/histogram_bg")).convertToFormat(QImage::Format_RGB32);
        const QColor redBar = painted.pixelColor(3, 118);
        QVERIFY(redBar.red() > redBar.green() + 60 && redBar.red() > redBar.blue() + 60);
        QCOMPARE(painted.pixel(3, 112), backdrop.pixel(3, 112));
        QCOMPARE(painted.pixel(7, 118), backdrop.pixel(7, 118));
        // A 50 px bar on a 119 px high widget covers rows 69 to 118, so row 90 is inside it and
        // row 60 is above it.
        const QColor blueBar = painted.pixelColor(353, 90);
        QVERIFY(blueBar.blue() > blueBar.red() + 100);
        QCOMPARE(painted.pixel(353, 60), backdrop.pixel(353, 60));
        // The curve starts at x = 16 and spreads 512 bins over 326 px, so bin 256 lands at 16 +
        // 163 = 179.
        const int peakX = static_cast<int>(16 + 256 * 0.63671875);
        QVERIFY(painted.pixelColor(peakX, 4).green() > backdrop.pixelColor(peakX, 4).green() + 20);
        // Repaints are only scheduled.
        histogram.needLevelsUpdate();
    }
};

// Widgets need the application object this macro creates. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLevels)
#include "tst_levels.moc"
