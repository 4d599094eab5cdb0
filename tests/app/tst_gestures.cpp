// Gestures in the assembled program: a held trim handle, a tapped Space, a name typed into the
// save dialog. Each one must end as one step and leave the window answering.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "presets/PresetGroupNameChooser.h"
#include "presets/PresetsListDialog.h"
#include "presets/VLPresetsManagerList.h"
#include "presets/VLPresetsWidget.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/LongOperationDialog.h"
#include "ui/MainWindow.h"
#include "ui/PositionSlider.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLShotListWidget.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Holds files under write leases: whoever opens one waits in the kernel until its lease goes, so
// a folder scan, which opens each clip to test it, stops at the first held clip it comes to.
class HeldFiles
{
public:
    explicit HeldFiles(const QStringList& paths)
    {
        // A lease's break is told by SIGIO, which would end the test.
        std::signal(SIGIO, SIG_IGN);
        for (const QString& path : paths) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
            if (fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
                m_held << fd;
            else if (fd >= 0)
                ::close(fd);
        }
    }
    ~HeldFiles() { releaseAll(); }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    int count() const { return int(m_held.size()); }
    // Lets go of the files someone waits to open: their lease is being broken, down to what the
    // opening leaves (a read lease for a reader).
    void releaseWaitedFor()
    {
        for (int i = int(m_held.size()) - 1; i >= 0; --i) {
            if (::fcntl(m_held[i], F_GETLEASE) != F_WRLCK)
                release(i);
        }
    }
    void releaseAll()
    {
        while (!m_held.isEmpty())
            release(int(m_held.size()) - 1);
    }

private:
    void release(int index)
    {
        ::fcntl(m_held[index], F_SETLEASE, F_UNLCK);
        ::close(m_held[index]);
        m_held.removeAt(index);
    }

    QList<int> m_held;
};

} // namespace

class TestGestures : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestGestures() : AssembledProgramTest(Cases::ShareOneEach) {}

private Q_SLOTS:
    void aHeldTrimIsOneStepAndLeavesTheWindowAnswering_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("endHandle");
        QTest::newRow("start, 0.1 s") << 100 << false;
        QTest::newRow("start, 0.6 s") << 600 << false;
        QTest::newRow("start, 1.5 s") << 1500 << false;
        QTest::newRow("end, 0.6 s") << 600 << true;
        QTest::newRow("end, 1.5 s") << 1500 << true;
    }
    void aHeldTrimIsOneStepAndLeavesTheWindowAnswering()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, endHandle);
        MainWindow* window = m_program->window();
        PositionSlider* slider = openClipOnGradingPage();
        QVERIFY(slider);
        const uint start = slider->startingPoint();
        const uint end = slider->endingPoint();

        // Pressed inside the handle's triangle (clear of the knob over the start), moved in steps
        // while held, then released.
        const QPoint handle = endHandle ? slider->endHandlePosition() + QPoint(22, 20)
                                        : slider->startHandlePosition() + QPoint(18, 20);
        const int direction = endHandle ? -1 : 1;
        WindowMouse mouse(slider);
        mouse.press(handle);
        constexpr int Steps = 4;
        for (int step = 1; step <= Steps; ++step) {
            QTest::qWait(holdMs / Steps);
            mouse.move(handle + QPoint(direction * 25 * step, 0));
        }
        mouse.release(handle + QPoint(direction * 25 * Steps, 0));
        QTest::qWait(600);
        QVERIFY(!window->longOperationDialog()->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const uint trimmed = endHandle ? slider->endingPoint() : slider->startingPoint();
        QVERIFY(trimmed != (endHandle ? end : start));

        // One undo takes the whole drag back.
        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(
            waitFor(
                [&] {
                    return endHandle                              ? slider->endingPoint()
                           : slider->startingPoint() == endHandle ? end
                                                                  : start;
                },
                EventWaitMs),
            waited("endHandle ? slider->endingPoint() : slider->startingPoint() == endHandle ? end : start",
                   EventWaitMs));
        QTest::qWait(300);
        QCOMPARE(endHandle ? slider->endingPoint() : slider->startingPoint(), endHandle ? end : start);

        // The window still takes the mouse.
        clickTab(window, 0);
        QVERIFY(!window->longOperationDialog()->isVisible());
    }

    // Another button pressed and released during a trim drag neither ends the drag nor starts a
    // second one: the drag goes on with the first button and stays one undo step.
    void aSecondButtonDuringATrimKeepsItOneStep_data()
    {
        QTest::addColumn<bool>("endHandle");
        QTest::addColumn<int>("second");
        QTest::newRow("start, right button") << false << int(Qt::RightButton);
        QTest::newRow("start, middle button") << false << int(Qt::MiddleButton);
        QTest::newRow("end, right button") << true << int(Qt::RightButton);
    }
    void aSecondButtonDuringATrimKeepsItOneStep()
    {
        QFETCH(bool, endHandle);
        QFETCH(int, second);
        MainWindow* window = m_program->window();
        PositionSlider* slider = openClipOnGradingPage();
        QVERIFY(slider);
        const uint start = slider->startingPoint();
        const uint end = slider->endingPoint();
        const auto point = [&] { return endHandle ? slider->endingPoint() : slider->startingPoint(); };
        const QPoint handle = endHandle ? slider->endHandlePosition() + QPoint(22, 20)
                                        : slider->startHandlePosition() + QPoint(18, 20);
        const int direction = endHandle ? -1 : 1;
        const auto at = [&](int step) { return handle + QPoint(direction * 25 * step, 0); };
        WindowMouse mouse(slider);
        mouse.press(at(0));
        mouse.move(at(1));
        QVERIFY2(waitFor([&] { return point() != (endHandle ? end : start); }, EventWaitMs),
                 waited("point() != (endHandle ? end : start)", EventWaitMs));
        mouse.press(at(1), Qt::MouseButton(second));
        mouse.move(at(2));
        const uint duringSecond = point();
        mouse.release(at(2), Qt::MouseButton(second));
        mouse.move(at(3));
        // Still dragged by the first button.
        QVERIFY2(
            waitFor([&] { return endHandle ? point() < duringSecond : point() > duringSecond; }, EventWaitMs),
            waited("endHandle ? point() < duringSecond : point() > duringSecond", EventWaitMs));
        mouse.release(at(3));
        QTest::qWait(300);
        QVERIFY(!window->longOperationDialog()->isVisible());

        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return slider->startingPoint() == start; }, EventWaitMs),
                 waited("slider->startingPoint() == start", EventWaitMs));
        QVERIFY2(waitFor([&] { return slider->endingPoint() == end; }, EventWaitMs),
                 waited("slider->endingPoint() == end", EventWaitMs));
        QTest::qWait(300);
        QCOMPARE(slider->startingPoint(), start);
        QCOMPARE(slider->endingPoint(), end);
    }

    // With the knob over the start handle (a clip opens at its in point), a press on the part of
    // the handle that shows beside the knob's disc takes the handle, not the knob.
    void theStartHandleShowingBesideTheKnobIsTaken()
    {
        PositionSlider* slider = openClipOnGradingPage();
        QVERIFY(slider);
        QCOMPARE(uint(slider->current()), slider->startingPoint());
        const QImage shown = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect handle(slider->startHandlePosition(), QSize(27, 23));
        const QPoint knobCentre = slider->knobPosition() + QPoint(12, 12);
        // The handle's flat grey where it shows, its neighbours the same grey (the knob's shading
        // passes that grey only in single pixels); the nearest such pixel to the knob.
        const QRgb grey = qRgb(150, 150, 150);
        QPoint nearest;
        int nearestDistance = std::numeric_limits<int>::max();
        for (int y = handle.top() + 1; y < handle.bottom(); ++y) {
            for (int x = handle.left() + 1; x < handle.right(); ++x) {
                bool flat = true;
                for (const QPoint d :
                     {QPoint(0, 0), QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    flat = flat && shown.pixel(QPoint(x, y) + d) == grey;
                const QPoint offset = QPoint(x, y) - knobCentre;
                const int distance = QPoint::dotProduct(offset, offset);
                if (flat && distance < nearestDistance) {
                    nearest = QPoint(x, y);
                    nearestDistance = distance;
                }
            }
        }
        QVERIFY2(nearestDistance < 145, "no part of the handle shows within the knob's reach");
        const uint start = slider->startingPoint();
        const int current = slider->current();
        WindowMouse mouse(slider);
        mouse.press(nearest);
        mouse.move(nearest + QPoint(20, 0));
        mouse.move(nearest + QPoint(40, 0));
        mouse.release(nearest + QPoint(40, 0));
        QVERIFY2(waitFor([&] { return slider->startingPoint() > start; }, EventWaitMs),
                 waited("slider->startingPoint() > start", EventWaitMs));
        // The knob only follows the new in point; it was not dragged on its own.
        QCOMPARE(uint(slider->current()), std::max(slider->startingPoint(), uint(current)));
        child<QAction>(m_program->window(), "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return slider->startingPoint() == start; }, EventWaitMs),
                 waited("slider->startingPoint() == start", EventWaitMs));
    }

    // During a folder scan the media list says rows are still coming; a select-all takes the rows
    // that arrive, and a drag carries what the list shows selected when it is dropped.
    void aSelectAllDragDuringAScanTakesWhatIsShown()
    {
        constexpr int Clips = 30;
        const QString folder = QDir::homePath() + QStringLiteral("/scan%1").arg(Clips);
        QVERIFY(QDir().mkpath(folder));
        QStringList clips;
        for (int i = 0; i < Clips; ++i) {
            clips << folder + QStringLiteral("/clip%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(QFile::exists(clips.last()) || QFile::copy(m_clip, clips.last()));
        }
        HeldFiles held(clips);
        if (held.count() != Clips)
            QSKIP("No write leases on this file system");
        MainWindow* window = m_program->window();
        VLFileExplorer* browser = window->fileExplorer();
        VLMediaListWidget* media = browser->mediaList();
        openFolderInBrowser(window, folder);
        if (QTest::currentTestFailed())
            return;
        // Let the scan go on for a third of the clips, then hold it at the next one it tests.
        QVERIFY2(waitFor([&] { return (held.releaseWaitedFor(), media->topLevelItemCount() >= Clips / 3); },
                         EventWaitMs),
                 waited("(held.releaseWaitedFor(), media->topLevelItemCount() >= Clips / 3)", EventWaitMs));
        const int listed = media->topLevelItemCount();
        QVERIFY(listed < Clips);
        auto* line = media->findChild<QLabel*>(QStringLiteral("scanningLine"));
        QVERIFY(line && line->isVisible());
        QVERIFY2(line->text().contains(QStringLiteral("Still scanning")), qPrintable(line->text()));

        QWindow* handle = window->windowHandle();
        const auto inWindow = [window](QWidget* widget, QPoint at) { return widget->mapTo(window, at); };
        const QPoint first =
            inWindow(media->viewport(), media->visualItemRect(media->topLevelItem(0)).center());
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, first);
        QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
        QVERIFY2(
            waitFor([&] { return media->selectedItems().size() == media->topLevelItemCount(); }, EventWaitMs),
            waited("media->selectedItems().size() == media->topLevelItemCount()", EventWaitMs));

        // While the drag is held the scan is let go; the drop comes once every clip is listed.
        VLShotListWidget* shots = browser->shotList();
        bool released = false;
        int selectedAtDrop = -1;
        dragThroughItsLoop(handle, media, first,
                           inWindow(shots->viewport(), shots->viewport()->rect().center()), [&] {
                               if (!released) {
                                   released = true;
                                   held.releaseAll();
                               }
                               if (media->topLevelItemCount() < Clips)
                                   return false;
                               selectedAtDrop = media->selectedItems().size();
                               return true;
                           });
        QVERIFY2(waitFor([&] { return released; }, EventWaitMs), waited("released", EventWaitMs));
        QVERIFY2(waitFor([&] { return selectedAtDrop == Clips; }, EventWaitMs),
                 waited("selectedAtDrop == Clips", EventWaitMs));
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == Clips; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == Clips", EventWaitMs));
        QVERIFY2(waitFor([&] { return !line->isVisible(); }, EventWaitMs),
                 waited("!line->isVisible()", EventWaitMs));
    }

    // Return in the preset manager opens nothing: not in its list, where no key is passed on,
    // nor anywhere else in it.
    void returnInThePresetManagerOpensNoGroupDialog_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::newRow("in the list") << true;
        QTest::newRow("just opened") << false;
    }
    void returnInThePresetManagerOpensNoGroupDialog()
    {
        QFETCH(bool, inList);
        MainWindow* window = m_program->window();
        QVERIFY(openClipOnGradingPage());
        auto* strip = window->findChild<VLPresetsWidget*>();
        QVERIFY(strip);
        bool asked = false;
        answerWhenShown<PresetGroupNameChooser>([&asked](PresetGroupNameChooser* chooser) {
            asked = true;
            chooser->reject();
        });
        PresetsListDialog* manager = nullptr;
        answerWhenShown<PresetsListDialog>([&](PresetsListDialog* shown) {
            manager = shown;
            auto* list = shown->findChild<VLPresetsManagerList*>();
            if (inList && list->topLevelItemCount() > 0) {
                const QRect row = list->visualItemRect(list->topLevelItem(0));
                WindowMouse(list->viewport()).click(QPoint(row.left() + 700, row.center().y()));
            }
            QTest::keyClick(shown->windowHandle(), Qt::Key_Return);
            QTest::keyClick(shown->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
            // A dialog a key opens is modal: it has come and gone by now. The manager is left as
            // the user leaves it.
            auto* done = shown->findChild<QPushButton*>(QStringLiteral("closeButton"));
            WindowMouse(done).click(done->rect().center());
        });
        QPushButton* manage = strip->manageButton();
        WindowMouse(manage).click(manage->rect().center());
        QVERIFY2(waitFor([&] { return manager && !manager->isVisible(); }, EventWaitMs),
                 waited("manager && !manager->isVisible()", EventWaitMs));
        QVERIFY(!asked);
    }

    // A modal box coming up in the middle of a drag takes the release; the drag must still end
    // its bracket, as one step.
    void aTrimEndsWhenAModalBoxTakesTheRelease()
    {
        MainWindow* window = m_program->window();
        PositionSlider* slider = openClipOnGradingPage();
        QVERIFY(slider);
        const uint start = slider->startingPoint();
        const QPoint handle = slider->startHandlePosition() + QPoint(18, 20);
        QSignalSpy begun(m_program->controller(), &Controller::longOperationHasStarted);
        QSignalSpy ended(m_program->controller(), &Controller::longOperationHasStoped);
        WindowMouse mouse(slider);
        mouse.press(handle);
        for (int step = 1; step <= 3; ++step) {
            QTest::qWait(50);
            mouse.move(handle + QPoint(25 * step, 0));
        }
        QVERIFY2(waitFor([&] { return slider->startingPoint() != start; }, EventWaitMs),
                 waited("slider->startingPoint() != start", EventWaitMs));
        QDialog box(window);
        box.setWindowModality(Qt::ApplicationModal);
        box.resize(200, 100);
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // Dropped: the window is blocked by the box.
        mouse.release(handle + QPoint(75, 0));
        box.close();
        QVERIFY(activate(window));
        QVERIFY2(waitFor([&] { return begun.size() == 1; }, EventWaitMs),
                 waited("begun.size() == 1", EventWaitMs));
        QVERIFY2(waitFor([&] { return ended.size() == 1; }, EventWaitMs),
                 waited("ended.size() == 1", EventWaitMs));

        child<QAction>(window, "actionUndo")->trigger();
        QVERIFY2(waitFor([&] { return slider->startingPoint() == start; }, EventWaitMs),
                 waited("slider->startingPoint() == start", EventWaitMs));
        QVERIFY(!window->longOperationDialog()->isVisible());
    }

    // A bracket left open (a gesture whose end has not come yet) with no command running keeps
    // no box up.
    void theBoxGoesWhenNoCommandRuns()
    {
        MainWindow* window = m_program->window();
        Controller* controller = m_program->controller();
        controller->groupOfCommandsTriggered(true);
        controller->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->fileExplorer()->shotList()->topLevelItemCount() == 1; },
                         EventWaitMs),
                 waited("window->fileExplorer()->shotList()->topLevelItemCount() == 1", EventWaitMs));
        QTest::qWait(1000);
        QVERIFY(!window->longOperationDialog()->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        controller->groupOfCommandsTriggered(false);
        QTest::qWait(200);
        QVERIFY(!window->longOperationDialog()->isVisible());
        clickTab(window, 1);
    }

    void oneSpacePressIsOneToggle_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("buttonFocused");
        QTest::newRow("tap, button focused") << 30 << true;
        QTest::newRow("tap") << 30 << false;
        QTest::newRow("press, button focused") << 400 << true;
        QTest::newRow("press") << 400 << false;
    }
    void oneSpacePressIsOneToggle()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, buttonFocused);
        MainWindow* window = m_program->window();
        QVERIFY(openClipOnGradingPage());
        auto* play = child<QPushButton>(window, "playPushButton");
        QVERIFY(play->isChecked());
        if (buttonFocused)
            play->setFocus(Qt::MouseFocusReason);
        else
            child<QWidget>(window, "previewPosition")->setFocus(Qt::MouseFocusReason);
        QSignalSpy toggles(play, &QPushButton::toggled);
        QTest::keyPress(window->windowHandle(), Qt::Key_Space);
        QTest::qWait(holdMs);
        QTest::keyRelease(window->windowHandle(), Qt::Key_Space);
        // The click lands after the key; then no second one comes.
        QVERIFY2(waitFor([&] { return toggles.size() == 1; }, EventWaitMs),
                 waited("toggles.size() == 1", EventWaitMs));
        QTest::qWait(400);
        QCOMPARE(toggles.size(), 1);
        QVERIFY(!play->isChecked());
    }

    void aSavedNameGetsTheProjectSuffix_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("typedPath");
        // The dialog opens on the home folder; the scratch folder's path has a dot in it.
        QTest::newRow("name alone") << QDir::homePath() << false;
        QTest::newRow("whole path") << TestEnvironment::scratchFolder(QStringLiteral("named.folder")) << true;
    }
    void aSavedNameGetsTheProjectSuffix()
    {
        QFETCH(QString, folder);
        QFETCH(bool, typedPath);
        MainWindow* window = m_program->window();
        QVERIFY(QDir().mkpath(folder));
        answerFileDialog(typedPath ? folder + QStringLiteral("/x") : QStringLiteral("x"));
        child<QAction>(window, "actionSaveAs")->trigger();
        const QString saved = folder + QStringLiteral("/x.vlpf");
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora - ") + saved; },
                         EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora - \") + saved", EventWaitMs));
        QVERIFY(QFile::exists(saved));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/x")));
    }

private:
    // The test clip added and shown on the grading page, ready to play.
    PositionSlider* openClipOnGradingPage()
    {
        MainWindow* window = m_program->window();
        m_program->controller()->shotToBeAddedToShotList(m_clip, true);
        clickTab(window, 1);
        auto* play = child<QPushButton>(window, "playPushButton");
        if (!QTest::qWaitFor([play] { return play->isEnabled(); }, EventWaitMs))
            return nullptr;
        auto* slider = child<PositionSlider>(window, "previewPosition");
        return slider && QTest::qWaitFor([slider] { return slider->isEnabled(); }, EventWaitMs) ? slider
                                                                                                : nullptr;
    }
};

QTEST_MAIN(TestGestures)
#include "tst_gestures.moc"
