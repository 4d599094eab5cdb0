/*
 * Checks where the preview picture lies in its window and how dragging moves it. The first two
 * tests are table-driven and call static functions of PreviewFraming: one turns window size, clip
 * size, zoom flag and pan into a rectangle, the other turns a starting pan and a mouse movement
 * into a limited pan. The last test drives one PreviewFraming object through zoom, press, move and
 * release, where each step relies on the state the earlier ones left.
 */
#include "gpu/PreviewFraming.h"

#include <QTest>

using namespace Velora;

class TestPreviewFraming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without zoom the clip is fitted whole into the window and centred; with zoom it keeps its
    // own pixel size and the pan places it. Here pan is an input column, while in pan_data it is
    // the expected result.
    void viewport_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("asset");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<QPoint>("pan");
        QTest::addColumn<QRect>("viewport");
        // The height limits: 900 * 1080 / 1920 = 506.25 gives a width of 506, and (1600 - 506) / 2
        // = 547 centres it.
        QTest::newRow("portrait in landscape")
            << QSize(1600, 900) << QSize(1080, 1920) << false << QPoint() << QRect(547, 0, 506, 900);
        QTest::newRow("no clip: 16:9")
            << QSize(1600, 1200) << QSize() << false << QPoint() << QRect(0, 150, 1600, 900);
        QTest::newRow("4:3 pillarboxed")
            << QSize(1600, 900) << QSize(1440, 1080) << false << QPoint() << QRect(200, 0, 1200, 900);
        // The width limits: 1600 * 858 / 2048 is about 670, which leaves (900 - 670) / 2 = 115
        // above and below.
        QTest::newRow("wide letterboxed")
            << QSize(1600, 900) << QSize(2048, 858) << false << QPoint() << QRect(0, 115, 1600, 670);
        // The rectangle's x is the pan's x negated, but its y is the pan's y as it stands. This
        // pan is the furthest allowed: 3840 - 1600 = 2240 and 2160 - 900 = 1260.
        QTest::newRow("zoom, larger clip, panned") << QSize(1600, 900) << QSize(3840, 2160) << true
                                                   << QPoint(2240, -1260) << QRect(-2240, -1260, 3840, 2160);
        // A clip that fits inside the window ignores the pan: x is (1600 - 1280) / 2 = 160, not
        // 320.
        QTest::newRow("zoom, smaller clip: centred")
            << QSize(1600, 900) << QSize(1280, 720) << true << QPoint(-320, 0) << QRect(160, 90, 1280, 720);
        // With no clip size, 1920x1080 stands in, and the pan still applies.
        QTest::newRow("zoom without clip")
            << QSize(1600, 900) << QSize() << true << QPoint(10, -5) << QRect(-10, -5, 1920, 1080);
    }
    void viewport()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, asset);
        QFETCH(bool, zoom);
        QFETCH(QPoint, pan);
        QFETCH(QRect, viewport);
        QCOMPARE(PreviewFraming::viewport(window, asset, zoom, pan), viewport);
    }

    // The movement is subtracted from the starting pan on both axes, then x is held within 0 to
    // 2240 and y within -1260 to 0 for this clip and window.
    void pan_data()
    {
        QTest::addColumn<QSize>("asset");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QPoint>("pan");
        const QSize uhd(3840, 2160);
        QTest::newRow("drag left, stops at the right edge")
            << uhd << QPoint(0, 0) << QPoint(-5000, 0) << QPoint(2240, 0);
        // 100 - 300 = -200, which is held at 0.
        QTest::newRow("drag right, stops at the left edge")
            << uhd << QPoint(100, 0) << QPoint(300, 0) << QPoint(0, 0);
        QTest::newRow("drag down, stops at the bottom")
            << uhd << QPoint(0, 0) << QPoint(0, 4000) << QPoint(0, -1260);
        QTest::newRow("drag up, stops at the top")
            << uhd << QPoint(0, -100) << QPoint(0, -4000) << QPoint(0, 0);
        // No limit is reached: 500 - 20 = 480 and -500 + 30 = -470.
        QTest::newRow("inside") << uhd << QPoint(500, -500) << QPoint(20, -30) << QPoint(480, -470);
    }
    void pan()
    {
        QFETCH(QSize, asset);
        QFETCH(QPoint, from);
        QFETCH(QPoint, delta);
        QFETCH(QPoint, pan);
        QCOMPARE(PreviewFraming::clampedPan(from, delta, asset, QSize(1600, 900)), pan);
    }

    // A drag pans only at 1:1, with the left button, from its press to its release.
    void dragGesture()
    {
        const QSize picture(3840, 2160);
        const QSize window(1600, 900);
        PreviewFraming framing;
        QVERIFY(!framing.press(Qt::LeftButton, QPoint(100, 100)));
        QVERIFY(!framing.move(QPoint(0, 0), picture, window));
        QCOMPARE(framing.pan(), QPoint());

        QVERIFY(framing.setZoom(true));
        // The result tells whether the zoom changed, so setting the same state again gives false.
        QVERIFY(!framing.setZoom(true));
        QVERIFY(!framing.press(Qt::RightButton, QPoint(100, 100)));
        QVERIFY(!framing.move(QPoint(0, 0), picture, window));
        QVERIFY(framing.press(Qt::LeftButton, QPoint(100, 100)));
        // A second press (another button held with it) does not restart the drag's anchor.
        QVERIFY(!framing.press(Qt::LeftButton, QPoint(500, 500)));
        // Measured from the first press, 100 - 60 = 40; an anchor moved by the second press would
        // give 440.
        QVERIFY(framing.move(QPoint(60, 100), picture, window));
        QCOMPARE(framing.pan(), QPoint(40, 0));
        // Down and up: the top edge holds it.
        QVERIFY(framing.move(QPoint(50, 70), picture, window));
        // Sideways 100 - 50 = 50 is allowed; the vertical 100 - 70 = 30 lies above the upper limit
        // of 0 and is held there.
        QCOMPARE(framing.pan(), QPoint(50, 0));
        QCOMPARE(framing.viewport(window, picture), QRect(-50, 0, 3840, 2160));
        // Letting go of another button leaves the drag running, so the left button's release still
        // has one to end.
        QVERIFY(!framing.release(Qt::RightButton));
        QVERIFY(framing.release(Qt::LeftButton));
        QVERIFY(!framing.move(QPoint(0, 0), picture, window));
        QCOMPARE(framing.pan(), QPoint(50, 0));
        // The pan outlives the drag, so it has to be cleared explicitly; the zoom stays on, and
        // the rectangle keeps the clip's full size.
        framing.resetPan();
        QCOMPARE(framing.viewport(window, picture), QRect(0, 0, 3840, 2160));
    }
};

QTEST_GUILESS_MAIN(TestPreviewFraming)
#include "tst_previewframing.moc"
