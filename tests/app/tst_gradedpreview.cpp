// The grading page's picture while a colour slider is dragged slowly and once it rests: the drag
// redraws with the colour stages themselves and never waits for a baked table; the next drawing
// of the same colour bakes it, and the picture stays within a code of what the drag showed.
#include "film/FilmStockHelper.h"
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/WindowInput.h"
#include "ui/MainWindow.h"
#include "ui/VLFilmSettings.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class TestGradedPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void aSliderDragNeverWaitsForABake()
    {
        const QString clip =
            ClipFactory::make(QStringLiteral("graded-bars.mp4"),
                              {"-f", "lavfi", "-i", "smptehdbars=size=640x360:rate=25:duration=3", "-c:v",
                               "libx264", "-crf", "6"});
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        auto* page = showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* saturation = child<QAbstractSlider>(window, "saturationAmount");
        QVERIFY(page && play && saturation);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor() && play->isEnabled(); }, EventWaitMs),
                 waited("preview->shaderProcessor() && play->isEnabled()", EventWaitMs));
        ShaderProcessor* processor = preview->shaderProcessor();
        // Shown twice, the opening colour is baked.
        preview->render();
        QVERIFY2(waitFor([&] { return processor->colourBake().count() >= 1; }, EventWaitMs),
                 waited("processor->colourBake().count() >= 1", EventWaitMs));
        const int bakes = processor->colourBake().count();
        const QImage before = shownPicture(preview);

        // A slow drag of the saturation handle, held down between the steps.
        WindowMouse mouse(saturation);
        const int y = saturation->height() / 2;
        const int x = saturation->width() * (saturation->value() - saturation->minimum()) /
                      std::max(1, saturation->maximum() - saturation->minimum());
        mouse.press(QPoint(x, y));
        for (int step = 1; step <= 12; ++step) {
            mouse.move(QPoint(x + 5 * step, y));
            QTest::qWait(40);
        }
        mouse.release(QPoint(x + 60, y));
        QVERIFY2(saturation->value() > 110, qPrintable(QString::number(saturation->value())));
        QCOMPARE(processor->colourBake().count(), bakes);
        const QImage dragged = shownPicture(preview);
        QVERIFY2(largestDifference(before, dragged) > 10, "the drag did not change the picture");

        // At rest, the next drawing bakes the colour the drag left, and looks the same.
        preview->render();
        QCOMPARE(processor->colourBake().count(), bakes + 1);
        QVERIFY2(processor->colourBake().isUsable(),
                 qPrintable(QString::number(processor->colourBake().error() * 255.0f)));
        const int difference = largestDifference(dragged, shownPicture(preview));
        qInfo("the baked picture is within %d of the dragged one", difference);
        QVERIFY(difference <= 1);
    }

    void quickTapsOnTheStockArrowBakeTheLastStock()
    {
        const QString clip =
            ClipFactory::make(QStringLiteral("graded-bars.mp4"),
                              {"-f", "lavfi", "-i", "smptehdbars=size=640x360:rate=25:duration=3", "-c:v",
                               "libx264", "-crf", "6"});
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        auto* page = showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* next = child<QPushButton>(window, "incStockIndex");
        auto* stocks = child<QComboBox>(window, "stockComboBox");
        QVERIFY(page && play && next && stocks);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor() && play->isEnabled(); }, EventWaitMs),
                 waited("preview->shaderProcessor() && play->isEnabled()", EventWaitMs));
        ShaderProcessor* processor = preview->shaderProcessor();
        preview->render();
        QVERIFY2(waitFor([&] { return processor->colourBake().count() >= 1; }, EventWaitMs),
                 waited("processor->colourBake().count() >= 1", EventWaitMs));
        const int bakes = processor->colourBake().count();
        const QImage opening = shownPicture(preview);
        const int first = stocks->currentIndex();
        QVERIFY(first + 4 < stocks->count());

        // Four quick taps, as fast as a user clicks.
        QSignalSpy stockSent(system.controller(), &Controller::sourceAndStockShouldRefresh);
        WindowMouse mouse(next);
        for (int tap = 0; tap < 4; ++tap) {
            mouse.click(next->rect().center());
            QTest::qWait(60);
        }
        QVERIFY2(waitFor([&] { return stocks->currentIndex() == first + 4; }, EventWaitMs),
                 waited("stocks->currentIndex() == first + 4", EventWaitMs));
        // The last stock reaches the preview through the task thread, which hands it over in the
        // order of the taps: the picture is drawn once the last one has arrived.
        const QString last = FilmStockHelper::instance()->codeForStockName(stocks->currentText());
        QVERIFY2(waitFor([&] { return !stockSent.isEmpty() && stockSent.last().at(1).toString() == last; },
                         EventWaitMs),
                 waited("the last stock handed to the preview", EventWaitMs));
        preview->render();
        const QImage tapped = shownPicture(preview);
        // A table baked before the taps must not grade the new stock: the picture moved (the
        // synthetic stocks are close, a few codes on these bars) and is what the stages draw.
        QVERIFY2(largestDifference(opening, tapped) > 2, "the taps did not change the picture");
        processor->setBakesColour(false);
        preview->render();
        QVERIFY(largestDifference(shownPicture(preview), tapped) <= 1);
        processor->setBakesColour(true);
        preview->render();
        QVERIFY(processor->colourBake().count() > bakes);
        QVERIFY(processor->colourBake().isUsable());
        const int difference = largestDifference(tapped, shownPicture(preview));
        qInfo("after the taps the baked picture is within %d of the stages'", difference);
        QVERIFY(difference <= 1);
    }
};

QTEST_MAIN(TestGradedPreview)
#include "tst_gradedpreview.moc"
