/*
 * Drives a colour wheel widget in a shown window and checks its knob, its value and its signals.
 * Values go in through setData or through mouse events, and come back as the knob's position, the
 * stored data and a log of signals in the order they arrive. Each test row builds a ShownWheel of
 * its own, so no log or value carries over to the next, and checks that the window was shown
 * before it acts.
 */
#include "tests/support/WindowInput.h"
#include "ui/VLColorWheel.h"

#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <limits>

using namespace Velora;
using namespace Velora::Test;

// QTest keeps the cells of a data column in a QVariant, so a type used with addColumn and QFETCH
// has to be a metatype.
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

const double Nan = std::numeric_limits<double>::quiet_NaN();

// A shown wheel whose signals are written down in the order they come.
struct ShownWheel
{
    // The slots hold this, so the object must stay where it was built. They are connected before
    // the window is shown, so a signal sent during showing is logged too.
    ShownWheel()
    {
        wheel = new VLColorWheel;
        QObject::connect(wheel, &VLColorWheel::knobHasMoved, [this](ColorWheelData d) {
            log << QStringLiteral("moved");
            last = d;
        });
        QObject::connect(wheel, &VLColorWheel::knobWasPressed, [this] { log << QStringLiteral("pressed"); });
        QObject::connect(wheel, &VLColorWheel::resetValue,
                         [this](int v) { log << QStringLiteral("reset %1").arg(v); });
        shown = showInWindow(host, wheel, QSize(400, 300), QPoint(100, 100));
    }

    QWidget host;
    VLColorWheel* wheel = nullptr;
    QStringList log;
    // Starts at a value no test expects, so a missing moved signal cannot pass for one that
    // carried zeros.
    ColorWheelData last{-1.0, -1.0};
    bool shown = false;
};

} // namespace

class TestColorWheel : public QObject
{
    Q_OBJECT
private slots:
    void knobFollowsValue_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("theta");
        QTest::addColumn<QPoint>("knob");
        QTest::newRow("centre") << 0.0 << 0.0 << QPoint(58, 58);
        // One unit of radius is 48 pixels, and the angle runs anticlockwise from the right: a
        // quarter turn leads from (106, 58) to (58, 10), which is up, as y grows downwards.
        QTest::newRow("rim at zero") << 1.0 << 0.0 << QPoint(106, 58);
        QTest::newRow("rim a quarter round") << 1.0 << M_PI / 2 << QPoint(58, 10);
        QTest::newRow("twice the rim") << 2.0 << 0.0 << QPoint(106, 58);
        QTest::newRow("radius of ten") << 10.0 << M_PI << QPoint(10, 58);
        // Input with no place on the disc puts the knob at the centre, while data() still gives
        // back the radius it was given.
        QTest::newRow("negative radius") << -1.0 << 1.0 << QPoint(58, 58);
        QTest::newRow("radius not a number") << Nan << 1.0 << QPoint(58, 58);
        QTest::newRow("angle not a number") << 0.5 << Nan << QPoint(58, 58);
        QTest::newRow("infinite angle") << 0.5 << std::numeric_limits<double>::infinity() << QPoint(58, 58);
    }
    void knobFollowsValue()
    {
        QFETCH(double, radius);
        QFETCH(double, theta);
        QFETCH(QPoint, knob);
        ShownWheel w;
        QVERIFY(w.shown);
        QCOMPARE(w.wheel->size(), QSize(116, 116));
        w.wheel->setData(ColorWheelData{radius, theta});
        QCOMPARE(w.wheel->knobPosition(), knob);
        // The value is kept as given; only the knob is held on the disc.
        QCOMPARE(std::isnan(w.wheel->data().radius), std::isnan(radius));
        if (!std::isnan(radius))
            QCOMPARE(w.wheel->data().radius, radius);
        QVERIFY(w.log.isEmpty());
    }

    // Press on the knob at the centre, move through the points, release.
    void drags_data()
    {
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QPoint>("knob");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("theta");
        QTest::addColumn<QStringList>("log");
        const QStringList none;
        // The numbers fit a centre at (58.4, 58.4) and 48 pixels to a radius of 1. The knob held
        // at x 107 is 48.6 pixels right and 0.4 up, so the radius is 48.6 / 48 = 1.0125 and the
        // angle 0.4 / 48.6 = 0.0082.
        QTest::newRow("pinned past the rim")
            << Qt::MouseButtons(Qt::LeftButton) << QPoint(58, 58) << QList<QPoint>{{200, 58}}
            << QPoint(107, 58) << 1.0125 << 0.0082 << QStringList{"pressed", "moved"};
        // Pixel (58, 58) is 0.4 left of that centre and 0.4 above it, so the way back ends at
        // 0.566 / 48 = 0.0118 and three quarters of pi, not at zero.
        QTest::newRow("back to the centre")
            << Qt::MouseButtons(Qt::LeftButton) << QPoint(58, 58) << QList<QPoint>{{80, 40}, {58, 58}}
            << QPoint(58, 58) << 0.0118 << 2.356 << QStringList{"pressed", "moved", "moved"};
        QTest::newRow("every move is sent")
            << Qt::MouseButtons(Qt::LeftButton) << QPoint(60, 60)
            << QList<QPoint>{{70, 58}, {80, 58}, {70, 58}} << QPoint(70, 58) << 0.2418 << 0.0345
            << QStringList{"pressed", "moved", "moved", "moved"};
        // A press this far out does not take the knob, while (60, 60) in the row above does, so
        // the move changes nothing.
        QTest::newRow("nine pixels off the knob")
            << Qt::MouseButtons(Qt::LeftButton) << QPoint(67, 58) << QList<QPoint>{{90, 58}} << QPoint(58, 58)
            << 0.0 << 0.0 << none;
        QTest::newRow("right button") << Qt::MouseButtons(Qt::RightButton) << QPoint(58, 58)
                                      << QList<QPoint>{{90, 58}} << QPoint(58, 58) << 0.0 << 0.0 << none;
        QTest::newRow("left and right together")
            << Qt::MouseButtons(Qt::LeftButton | Qt::RightButton) << QPoint(58, 58) << QList<QPoint>{{90, 58}}
            << QPoint(58, 58) << 0.0 << 0.0 << none;
    }
    void drags()
    {
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(QPoint, pressAt);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, knob);
        QFETCH(double, radius);
        QFETCH(double, theta);
        QFETCH(QStringList, log);
        ShownWheel w;
        QVERIFY(w.shown);
        WindowMouse mouse(w.wheel);
        // Two buttons held: the left goes down first away from everything, so the right press
        // on the knob carries both.
        const bool both = buttons == (Qt::LeftButton | Qt::RightButton);
        if (buttons & Qt::LeftButton)
            mouse.press(both ? QPoint(30, 30) : pressAt, Qt::LeftButton);
        if (buttons & Qt::RightButton)
            mouse.press(pressAt, Qt::RightButton);
        for (const QPoint& to : moves)
            mouse.move(to);
        QCOMPARE(w.log, log);
        QCOMPARE(w.wheel->knobPosition(), knob);
        QVERIFY(std::abs(w.wheel->data().radius - radius) < 1e-3);
        QVERIFY(std::abs(w.wheel->data().theta - theta) < 1e-3);
        if (!log.isEmpty()) {
            QCOMPARE(w.last, w.wheel->data());
        }
        if (buttons & Qt::RightButton)
            mouse.release(moves.last(), Qt::RightButton);
        if (buttons & Qt::LeftButton)
            mouse.release(moves.last(), Qt::LeftButton);
        // After the release, moves send nothing.
        w.log.clear();
        mouse.move(QPoint(30, 30));
        QVERIFY(w.log.isEmpty());
    }

    void resetButtonShowsPressedUntilRelease()
    {
        ShownWheel w;
        QVERIFY(w.shown);
        w.wheel->setData(ColorWheelData{0.7, 1.0});
        WindowMouse mouse(w.wheel);
        // Just the button's corner is compared: the knob goes from radius 0.7 to the centre in
        // between, so pictures of the whole wheel would differ anyway.
        const QRect resetArea(0, 96, 16, 16);
        const QImage released = w.wheel->grab().toImage().copy(resetArea);
        mouse.press(QPoint(10, 106));
        // The press alone does the reset, and the reset is announced before the move to zero.
        QCOMPARE(w.log, (QStringList{"reset 100", "moved"}));
        QCOMPARE(w.last, (ColorWheelData{0.0, 0.0}));
        QCOMPARE(w.wheel->knobPosition(), QPoint(58, 58));
        QVERIFY(w.wheel->isResetPressed());
        const QImage pressed = w.wheel->grab().toImage().copy(resetArea);
        QVERIFY(pressed != released);
        mouse.release(QPoint(10, 106));
        QVERIFY(!w.wheel->isResetPressed());
        QCOMPARE(w.wheel->grab().toImage().copy(resetArea), released);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestColorWheel)
#include "tst_colorwheel.moc"
