// The main window inside the program's own assembly: its form, title, saves, opens, autosave,
// questions and dialogs, driven through its menus and real dialogs.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/AssetMetadata.h"
#include "records/PathsHelper.h"
#include "records/SequenceItem.h"
#include "records/UserSettings.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/AboutDialog.h"
#include "ui/LongOperationDialog.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPanelHeaderWidget.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The name must be an object name from the form. findChild gives null for an unknown name, and
// callers trigger the result directly.
QAction* action(MainWindow* window, const char* name)
{
    return window->findChild<QAction*>(QLatin1String(name));
}

// Counts what the list displays. Adding or loading clips reaches the list through later events, so
// tests that have just changed it wait on this count.
int shotCount(MainWindow* window)
{
    return window->fileExplorer()->shotList()->topLevelItemCount();
}

// Asks PathsHelper on each call, so the tests look at the path the program is set to use and hold
// no copy of their own.
QString autosavePath()
{
    return PathsHelper::instance()->autosaveProjectPath();
}

// A file dialog that a step should not have opened is rejected after a while, and noted.
void rejectStrayFileDialog(QString* title)
{
    // The timer is started before the step that might open a dialog. A modal dialog runs its own
    // event loop, so the timer still fires while the step is blocked. The string is written from
    // there and must outlive an open dialog.
    QTimer::singleShot(2000, [title] {
        // The cast gives null when nothing modal is open or when the modal widget is of another
        // kind, and then the title stays empty, which is what callers check.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            *title = dialog->windowTitle();
            // Rejecting counts as cancelling, so the blocked step returns and the test can report
            // the noted title without hanging.
            dialog->reject();
        }
    });
}

} // namespace

// A page that processes events while it is destroyed, as the audio output does.
class EventsWhileDestroyed : public QWidget
{
public:
    using QWidget::QWidget;
    // qWait runs the event loop, so signals queued for the window can be delivered while its pages
    // are being torn down.
    ~EventsWhileDestroyed() override { QTest::qWait(500); }
};

// Stands in for the desktop when a URL is opened. QDesktopServices finds the slot by its name, so
// the class needs Q_OBJECT and the slot must stay invokable.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of arrival, so a test can tell from the size and the last entry whether a
    // given action opened something.
    QList<QUrl> urls;
public Q_SLOTS:
    // Registered as "open" in helpMenu; the name and the single QUrl argument have to match what
    // setUrlHandler calls.
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs each private slot as a case, feeding it the rows of the slot with the same name
// plus "_data". initTestCase runs once, and init runs before every case and every row. Cases share
// only the two scratch folders and the stored settings and files, as each makes its own window or
// whole program.
class TestMainWindow : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestMainWindow() : AssembledProgramTest(Cases::MakeTheirOwn) {}

private Q_SLOTS:
    void initTestCase()
    {
        AssembledProgramTest::initTestCase();
        // A failed check inside the base's function returns only from that function, so the
        // failure has to be asked for here before going on.
        if (QTest::currentTestFailed())
            return;
        // Projects and clips live in separate folders because init empties this one before each
        // case, and the second clip has to last for the whole run.
        m_folder = TestEnvironment::scratchFolder(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(m_folder));
        const QString clips = TestEnvironment::scratchFolder(QStringLiteral("clips"));
        QVERIFY(QDir().mkpath(clips));
        // A copy of the first clip under another name gives the tests two clips with different
        // paths. QFile::copy does not overwrite, so the target must not exist yet.
        m_second = clips + QStringLiteral("/second.mp4");
        QVERIFY(QFile::copy(m_clip, m_second));
    }
    void init()
    {
        // Several cases check that no autosave was written, so one left by an earlier case must
        // not survive. A missing file is fine, as the result is ignored.
        QFile::remove(autosavePath());
        // entryList gives bare names, so the folder is put back in front. Only files directly in
        // the folder are removed.
        for (const QString& name : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(m_folder + QLatin1Char('/') + name);
    }

    void formMenusAndPages()
    {
        // The window stands alone here, without the rest of the program, and is never shown, so
        // the checks see the state its construction leaves.
        MainWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("Velora__MainWindowClass"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velora"));
        QCOMPARE(window.size(), QSize(1322, 824));
        struct Entry
        {
            const char* menu;
            const char* action; // null for a separator
            const char* text;
            // Empty means that the action must have no shortcut, since an empty key sequence turns
            // into an empty string.
            const char* shortcut;
            const char* tip; // null where the entry has no tip of its own
        };
        // Rows of one menu must stand in the order of that menu, separators included, because the
        // loop below derives each position by counting them.
        const QList<Entry> entries = {
            {"menuFile", "actionOpen", "Open", "Ctrl+O", "Open project file"},
            {"menuFile", "actionSave", "Save", "Ctrl+S", "Save current project"},
            {"menuFile", "actionSaveAs", "Save As", "Ctrl+Shift+S", "Save current propject as"},
            {"menuFile", nullptr, "", "", nullptr},
            {"menuFile", "actionExit", "Exit", "Alt+F4", "Exit Velora"},
            {"menuEdit", "actionUndo", "Undo", "Ctrl+Z", nullptr},
            {"menuEdit", "actionRedo", "Redo", "Ctrl+Y", nullptr},
            {"menuHelp", "actionSubmit_Feedback", "Submit Feeback", "", nullptr},
            {"menuHelp", "actionOpen_Log_Files_Folder", "Open Log Files Folder", "", nullptr},
            {"menuHelp", nullptr, "", "", nullptr},
            {"menuHelp", "actionAbout", "About", "", nullptr},
        };
        QHash<QString, int> next;
        for (const Entry& entry : entries) {
            auto* menu = window.findChild<QMenu*>(QLatin1String(entry.menu));
            QVERIFY(menu);
            // A menu seen for the first time starts at 0. The five menuFile rows get 0 to 4, and
            // then the first menuEdit row starts at 0 again.
            const int index = next[QLatin1String(entry.menu)]++;
            // Makes a menu that is too short a failed check instead of an out-of-range access in
            // at().
            QVERIFY(index < menu->actions().size());
            QAction* item = menu->actions().at(index);
            // A separator has only its place to check, and its null name must not reach the
            // comparisons below.
            if (!entry.action) {
                QVERIFY(item->isSeparator());
                continue;
            }
            QCOMPARE(item->objectName(), QLatin1String(entry.action));
            QCOMPARE(item->text(), QLatin1String(entry.text));
            QCOMPARE(item->shortcut().toString(), QLatin1String(entry.shortcut));
            // QAction::toolTip falls back on the action's text when no tip is set, so rows without
            // a tip of their own skip the check.
            if (entry.tip)
                QCOMPARE(item->toolTip(), QLatin1String(entry.tip));
        }
        QStringList menus;
        for (QAction* item : window.menuBar()->actions())
            menus << item->menu()->objectName();
        QCOMPARE(menus, QStringList({"menuFile", "menuEdit", "menuHelp"}));

        QTabWidget* tabs = window.tabWidget();
        QStringList pages;
        for (int i = 0; i < tabs->count(); ++i) {
            pages << tabs->widget(i)->objectName();
            QVERIFY(tabs->tabText(i).isEmpty());
            QCOMPARE(tabs->widget(i)->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(pages, QStringList({"ChooseFootage", "FilmSettings", "Render"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(window.headerWidget()->size(), QSize(401, 39));
        // isHidden tells whether the widget itself was hidden. isVisible would be false for any
        // child here, as the window is not shown.
        QVERIFY(window.headerWidget()->isHidden());
        QCOMPARE(window.fileExplorer()->shotList()->focusPolicy(), Qt::ClickFocus);
    }

    void autosaveInterval_data()
    {
        // A QVariant column lets one row hold nothing, a number or text.
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("interval");
        // An invalid QVariant stands for a key that is not stored at all.
        QTest::newRow("absent") << QVariant() << 60000;
        // 1000 lies under the lowest accepted interval, so the window uses 60000 instead.
        QTest::newRow("below the minimum") << QVariant(1000) << 60000;
        QTest::newRow("above it") << QVariant(120000) << 120000;
        // Text that does not convert to a number ends at the same 60000 as an absent key.
        QTest::newRow("no number") << QVariant(QStringLiteral("often")) << 60000;
    }
    void autosaveInterval()
    {
        QFETCH(QVariant, setting);
        QFETCH(int, interval);
        {
            // The inner block ends the settings object before the window is made, so the row's
            // value is in place when the window looks for it.
            UserSettings settings;
            settings.beginGroup(QStringLiteral("DefaultSettings"));
            // Stored settings outlast a row, so the "absent" row has to remove the key and not
            // merely leave it unset.
            if (setting.isValid())
                settings.setValue(QStringLiteral("AutoSaveTimer"), setting);
            else
                settings.remove(QStringLiteral("AutoSaveTimer"));
        }
        MainWindow window;
        QCOMPARE(window.autosaveInterval(), interval);
    }

    void headerBarFollowsTheGradingPage()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        QTabBar* bar = window->tabWidget()->tabBar();
        QWidget* header = window->headerWidget();
        // tabRect is in the tab bar's own coordinates, which is why the click goes to the bar and
        // not to the window.
        WindowMouse(bar).click(bar->tabRect(1).center());
        QCOMPARE(window->tabWidget()->currentIndex(), 1);
        QVERIFY(header->isVisible());
        // The header is 401 wide, so a left edge at the width minus 414 leaves 13 pixels to the
        // right of it.
        QCOMPARE(header->pos(), QPoint(window->tabWidget()->width() - 414, 28));
        WindowMouse(bar).click(bar->tabRect(2).center());
        QVERIFY(!header->isVisible());
        // The resize happens while the header is hidden. Its position must follow all the same, so
        // that it is right when the grading page comes back.
        window->resize(1500, 900);
        QVERIFY2(waitFor([&] { return header->x() == window->tabWidget()->width() - 414; }, EventWaitMs),
                 waited("header->x() == window->tabWidget()->width() - 414", EventWaitMs));
        WindowMouse(bar).click(bar->tabRect(0).center());
        QVERIFY(!header->isVisible());
    }

    // The title carries one "*" per notice until a confirmed save names the file; unrecorded
    // edits raise the notice too.
    void titleFollowsNoticesAndConfirmedSaves()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        // The notice comes back from the controller through events, so the title is waited for and
        // not compared at once.
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora*"); }, EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora*\")", EventWaitMs));
        QVERIFY(window->isModified());
        // A second notice without a save in between adds a second star.
        window->changesNoticed();
        QCOMPARE(window->windowTitle(), QStringLiteral("Velora**"));

        const QString path = m_folder + QStringLiteral("/first.vlpf");
        QString dialogTitle;
        // The answer is set up before the trigger, because the trigger does not return until the
        // dialog has closed.
        answerFileDialog(path, &dialogTitle);
        action(window, "actionSave")->trigger();
        QCOMPARE(dialogTitle, QStringLiteral("Save project file"));
        // The name appears with the save's confirmation, which comes later than the trigger's
        // return. Both stars go at the same time.
        QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + path; }, EventWaitMs),
                 waited("window->windowTitle() == \"Velora - \" + path", EventWaitMs));
        QVERIFY(!window->isModified());
        QCOMPARE(window->projectPath(), path);
        QVERIFY(QFileInfo(path).size() > 0);

        // A typed value records no undo step, and still is a change.
        system.controller()->exposureAmountChangedFromUI(1.5f);
        // Exactly one star shows that the confirmed save started the count anew.
        QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + path + "*"; }, EventWaitMs),
                 waited("window->windowTitle() == \"Velora - \" + path + \"*\"", EventWaitMs));
        QString strayDialog;
        // The project has a path by now, so this save must use it without asking. A dialog opened
        // by mistake would otherwise block the test.
        rejectStrayFileDialog(&strayDialog);
        // Made before the save is asked for, so its confirmation cannot be missed.
        QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
        QVERIFY(window->saveTriggered());
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        QVERIFY(strayDialog.isEmpty());

        LogCapture log;
        // The folder does not exist, so the save fails at once with false. It logs a single
        // message and leaves the path and title of the last good save.
        QVERIFY(!window->saveToFile(m_folder + QStringLiteral("/missing/folder.vlpf")));
        QCOMPARE(log.count(QStringLiteral("Can't save current project to selected file.")), 1);
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        QCOMPARE(window->projectPath(), path);
    }

    void autosaveLeavesTitleAndPendingSaves()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        // Nothing has changed yet, so the autosave has nothing to write. The 300 ms give a file
        // written by mistake time to appear.
        window->autosaveTriggered();
        QTest::qWait(300);
        QVERIFY(!QFile::exists(autosavePath()));

        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora*"); }, EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora*\")", EventWaitMs));
        window->autosaveTriggered();
        QVERIFY2(waitFor([&] { return QFileInfo(autosavePath()).size() > 0; }, EventWaitMs),
                 waited("QFileInfo(autosavePath()).size() > 0", EventWaitMs));
        // An autosave is no save of the user's project: the star, the modified state and the empty
        // path all stay.
        QCOMPARE(window->windowTitle(), QStringLiteral("Velora*"));
        QVERIFY(window->isModified());
        QVERIFY(window->projectPath().isEmpty());

        // An autosave between a save and its confirmation does not take the save's place.
        const QString path = m_folder + QStringLiteral("/mine.vlpf");
        QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
        // No events are processed between this call and the autosave below, so the autosave is
        // asked for while the save's confirmation is still pending.
        QVERIFY(window->saveToFile(path));
        window->autosaveTriggered();
        QVERIFY(finished.wait(EventWaitMs));
        // Leaves time for a second confirmation to arrive. The count of 1 below shows that the
        // autosave does not emit saveToFileFinished.
        QTest::qWait(200);
        QCOMPARE(window->projectPath(), path);
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        QCOMPARE(finished.size(), 1);
    }

    void closingAsksToSave_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false << false;
        // With Yes, chooseFile false means that the file dialog is answered with an empty path,
        // which cancels it. The close is then abandoned just as with Cancel.
        QTest::newRow("Yes, save dialog cancelled") << int(QMessageBox::Yes) << false << false;
        QTest::newRow("Yes, saved") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("No") << int(QMessageBox::No) << false << true;
    }
    void closingAsksToSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closes);
        const QString path = m_folder + QStringLiteral("/closing.vlpf");
        {
            // The program ends with this block, so the file is looked at only after the window and
            // everything behind it are gone.
            AssembledProgram system;
            MainWindow* window = system.window();
            system.controller()->shotToBeAddedToShotList(m_clip, true);
            QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                     waited("window->isModified()", EventWaitMs));
            QString title;
            QString text;
            // The question and the file dialog both open inside close(), so their answers must be
            // waiting before it is called.
            answerMessageBox(QMessageBox::StandardButton(answer), &title, &text);
            if (answer == QMessageBox::Yes)
                answerFileDialog(chooseFile ? path : QString());
            // QWidget::close returns false when the window refuses the close event.
            QCOMPARE(window->close(), closes);
            QCOMPARE(title, QStringLiteral("Unsaved changes"));
            QCOMPARE(text, QStringLiteral("Do you want to save changes to the current project?<br />"
                                          "Any unsaved changes will be lost."));
            QCOMPARE(window->isVisible(), !closes);
            // Closing waits for the save's answer: a saved project has its title.
            QCOMPARE(window->windowTitle(), chooseFile ? "Velora - " + path : QStringLiteral("Velora*"));
        }
        // The save asked for while closing is written before the window goes.
        QCOMPARE(QFileInfo(path).size() > 0, chooseFile);
    }

    void openAbortsWhenItsSaveIsCancelled()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                 waited("window->isModified()", EventWaitMs));
        // Yes leads to the save dialog, and the empty path cancels that. The open must stop there
        // and not go on to its own file dialog.
        answerMessageBox(QMessageBox::Yes);
        answerFileDialog(QString());
        QString strayDialog;
        rejectStrayFileDialog(&strayDialog);
        action(window, "actionOpen")->trigger();
        // Outlasts the 2000 ms timer of rejectStrayFileDialog, so its finding is settled before
        // the string is read.
        QTest::qWait(2200);
        QVERIFY2(strayDialog.isEmpty(), qPrintable(strayDialog));
        QVERIFY(window->isModified());
        QCOMPARE(shotCount(window), 1);
    }

    void openingProjects()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        Controller* controller = system.controller();
        // Counts the confirmations over the whole case: the empty project is the first, the one
        // with two clips the second, and the save overtaken by an open the third.
        QSignalSpy finished(controller, &Controller::saveToFileFinished);
        const QString empty = m_folder + QStringLiteral("/empty.vlpf");
        const QString two = m_folder + QStringLiteral("/two.vlpf");
        QVERIFY(window->saveToFile(empty));
        QVERIFY(finished.wait(EventWaitMs));
        controller->shotToBeAddedToShotList(m_clip, true);
        controller->shotToBeAddedToShotList(m_second, true);
        QVERIFY(window->saveToFile(two));
        QVERIFY2(waitFor([&] { return finished.size() == 2; }, EventWaitMs),
                 waited("finished.size() == 2", EventWaitMs));
        QCOMPARE(window->windowTitle(), "Velora - " + two);
        QCOMPARE(shotCount(window), 2);

        // An unreadable file leaves the open project, its path and its title alone.
        const QString garbage = ClipFactory::write(QStringLiteral("garbage.vlpf"), "<not a project");
        LogCapture log;
        QString dialogTitle;
        answerFileDialog(garbage, &dialogTitle);
        action(window, "actionOpen")->trigger();
        QCOMPARE(dialogTitle, QStringLiteral("Open project file"));
        QCOMPARE(log.count(QStringLiteral("Can't load selected file.")), 1);
        QCOMPARE(window->windowTitle(), "Velora - " + two);
        QCOMPARE(window->projectPath(), two);
        // Gives a wrongly started clearing time to reach the shot list before it is counted.
        QTest::qWait(200);
        QCOMPARE(shotCount(window), 2);

        // The confirmation of a save asked for before another project was opened names no file.
        controller->exposureAmountChangedFromUI(2.0f);
        QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                 waited("window->isModified()", EventWaitMs));
        // The save is asked for and another project opened straight after, with no wait for the
        // confirmation. When that arrives, it must not put before-open.vlpf into the title or the
        // path.
        QVERIFY(window->saveToFile(m_folder + QStringLiteral("/before-open.vlpf")));
        window->readSelectedProjectFile(empty);
        QCOMPARE(window->windowTitle(), "Velora - " + empty);
        QVERIFY2(waitFor([&] { return finished.size() == 3; }, EventWaitMs),
                 waited("finished.size() == 3", EventWaitMs));
        // The signal's first argument is true, so the title stays because the confirmation is out
        // of date and not because the save failed.
        QCOMPARE(finished.last().first().toBool(), true);
        QCOMPARE(window->windowTitle(), "Velora - " + empty);
        QCOMPARE(window->projectPath(), empty);
        QVERIFY2(waitFor([&] { return shotCount(window) == 0; }, EventWaitMs),
                 waited("shotCount(window) == 0", EventWaitMs));

        // Through the menu, once the question about the changes is answered.
        answerMessageBox(QMessageBox::No);
        answerFileDialog(two);
        action(window, "actionOpen")->trigger();
        QCOMPARE(window->windowTitle(), "Velora - " + two);
        QVERIFY2(waitFor([&] { return shotCount(window) == 2; }, EventWaitMs),
                 waited("shotCount(window) == 2", EventWaitMs));

        // The opened project has no changes, whatever the one before it had.
        QVERIFY2(waitFor([&] { return !window->isModified(); }, EventWaitMs),
                 waited("!window->isModified()", EventWaitMs));

        // While a load hands its clips over, neither another load nor the autosave gets in.
        bool calledWhileLoading = false;
        // A zero timer fires as soon as events are processed, which the load does before it hands
        // over its clips. The lambda therefore runs inside readSelectedProjectFile.
        QTimer::singleShot(0, window, [&] {
            calledWhileLoading = true;
            window->readSelectedProjectFile(empty);
            window->changesNoticed();
            window->autosaveTriggered();
        });
        window->readSelectedProjectFile(two);
        // Proves that the timer fired during the load and not after it. Without this the checks
        // below would say nothing about nested calls.
        QVERIFY(calledWhileLoading);
        QCOMPARE(window->windowTitle(), "Velora - " + two);
        QTest::qWait(300);
        // Two clips and the title of the second project show that the nested load was turned away.
        // The absent file shows the same for the autosave, even after a notice of changes.
        QCOMPARE(shotCount(window), 2);
        QVERIFY(!QFile::exists(autosavePath()));
    }

    // A project whose clip path holds a character XML cannot hold opens with every other clip,
    // and the dialog names the one left out.
    void openingAProjectWithAnUnstorablePath()
    {
        const QString path = m_folder + QStringLiteral("/noncharacter.vlpf");
        {
            // The first program only produces a valid project file. It is gone before the file is
            // edited and a second program opens it.
            AssembledProgram system;
            QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
            system.controller()->shotToBeAddedToShotList(m_clip, true);
            system.controller()->shotToBeAddedToShotList(m_second, true);
            QVERIFY2(waitFor([&] { return shotCount(system.window()) == 2; }, EventWaitMs),
                     waited("shotCount(system.window()) == 2", EventWaitMs));
            QVERIFY(system.window()->saveToFile(path));
            QVERIFY(finished.wait(EventWaitMs));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray project = file.readAll();
        file.close();
        const QByteArray second = QFile::encodeName(m_second) + "</AssetPath>";
        // The path with its closing tag must occur once, so that the replacement spoils this clip
        // and no other part of the file.
        QCOMPARE(project.count(second), 1);
        // The extra bytes go between the name and the closing tag, so the XML structure stays
        // intact and only the path's text is affected.
        project.replace(second, QFile::encodeName(m_second) + "\xEF\xBF\xBE</AssetPath>");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(project), project.size());
        file.close();

        AssembledProgram system;
        MainWindow* window = system.window();
        LogCapture log;
        window->readSelectedProjectFile(path);
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        // The message shows the path with the replacement character where the bad character was,
        // so the text searched for is the second clip's path plus that character.
        QCOMPARE(log.count(QStringLiteral("They were left out:\n") + m_second +
                           QChar(QChar::ReplacementCharacter)),
                 1);
        // Leaving out one clip does not count as a failed load.
        QCOMPARE(log.count(QStringLiteral("Can't load selected file.")), 0);
        QVERIFY2(waitFor([&] { return shotCount(window) == 1; }, EventWaitMs),
                 waited("shotCount(window) == 1", EventWaitMs));
        // The Model takes its commands in order: a clip added now comes after every loaded one.
        system.controller()->shotToBeAddedToShotList(m_second, true);
        // One loaded clip plus the one just added makes two.
        QVERIFY2(waitFor([&] { return shotCount(window) == 2; }, EventWaitMs),
                 waited("shotCount(window) == 2", EventWaitMs));
    }

    // Opening a project goes through the window's three loading signals, in their order: the file
    // first, whose clearing is handled (pending events processed once) before the first clip,
    // then each clip, then the end of the load.
    void openingSendsTheLoadingSignals()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        Controller* controller = system.controller();
        QSignalSpy finished(controller, &Controller::saveToFileFinished);
        controller->shotToBeAddedToShotList(m_clip, true);
        controller->shotToBeAddedToShotList(m_second, true);
        const QString two = m_folder + QStringLiteral("/signals.vlpf");
        QVERIFY(window->saveToFile(two));
        QVERIFY(finished.wait(EventWaitMs));
        // The project must be unmodified before the open. Otherwise the question about changes
        // would come first, and no answer is set up for it.
        QVERIFY2(waitFor([&] { return !window->isModified(); }, EventWaitMs),
                 waited("!window->isModified()", EventWaitMs));

        QStringList order;
        connect(window, &MainWindow::newFileToBeLoaded, this, [&](const QString& path) {
            order << QStringLiteral("file ") + QFileInfo(path).fileName();
            // Posted as the Model's answers to the clearing are: handled before any clip.
            QMetaObject::invokeMethod(
                window, [&] { order << QStringLiteral("posted"); }, Qt::QueuedConnection);
        });
        // The name is copied while the signal is being delivered, so the item itself is not kept.
        connect(window, &MainWindow::pushNewSequenceItemToShotList, this,
                [&](SequenceItem* item) { order << QStringLiteral("clip ") + item->getAsset()->name; });
        connect(window, &MainWindow::newFileLoaded, this, [&] { order << QStringLiteral("loaded"); });
        answerFileDialog(two);
        action(window, "actionOpen")->trigger();
        // "posted" between the file and the first clip shows that events queued by the first
        // signal ran before any clip was sent.
        QCOMPARE(order, (QStringList{"file signals.vlpf", "posted", "clip " + QFileInfo(m_clip).fileName(),
                                     "clip " + QFileInfo(m_second).fileName(), "loaded"}));
        // The Controller has them.
        QVERIFY2(waitFor([&] { return shotCount(window) == 2; }, EventWaitMs),
                 waited("shotCount(window) == 2", EventWaitMs));
    }

    void aConfirmationDuringTheWindowsEndIsDropped()
    {
        const QString path = m_folder + QStringLiteral("/late.vlpf");
        {
            AssembledProgram system;
            // The page becomes the owner, so the widget is destroyed along with the window and
            // holds up that destruction for 500 ms while events run.
            new EventsWhileDestroyed(system.window()->tabWidget()->widget(1));
            // There is no wait for the confirmation. The block ends right away, so the
            // confirmation can arrive during the window's destruction, which must cope with it and
            // still leave the file written.
            QVERIFY(system.window()->saveToFile(path));
        }
        QVERIFY(QFileInfo(path).size() > 0);
    }

    void longOperationDialogWaits400Ms()
    {
        MainWindow window;
        window.show();
        // Waits for the window to be on screen first, so that showing it does not eat into the
        // times measured below.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LongOperationDialog* dialog = window.longOperationDialog();
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        window.longOperationStart();
        QTest::qWait(250);
        window.longOperationStop();
        // Brings the time since the start to about 650 ms, well past the 400 ms limit. A timer
        // still running after the stop would have shown the dialog by now.
        QTest::qWait(400);
        QVERIFY(!dialog->isVisible());

        window.longOperationStart();
        // 300 ms is short of the limit, so the dialog must still be hidden. It also shows that the
        // stopped run before did not shorten this one.
        QTest::qWait(300);
        QVERIFY(!dialog->isVisible());
        QVERIFY2(waitFor([&] { return dialog->isVisible(); }, EventWaitMs),
                 waited("dialog->isVisible()", EventWaitMs));
        // Hiding takes effect within the call, so the next check needs no wait.
        window.longOperationStop();
        QVERIFY(!dialog->isVisible());
    }

    void helpMenu()
    {
        AssembledProgram system;
        MainWindow* window = system.window();
        UrlCatcher catcher;
        // Handlers are registered per scheme: "file" for the log folder and "https" for the
        // feedback form. They apply to the whole process and are taken out again once the URLs are
        // checked.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        action(window, "actionOpen_Log_Files_Folder")->trigger();
        // value(0) gives an empty string if there is no such location, where at() would fail on an
        // empty list.
        const QString logs =
            QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + "/logs";
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(logs)}));

        // Without an address the desktop is not asked.
        LogCapture log;
        action(window, "actionSubmit_Feedback")->trigger();
        QCOMPARE(log.count(QStringLiteral("Something went wrong when trying to open beta form feedback")), 1);
        // The window already exists, so the address must be looked up when the action is triggered
        // and not when the window is built.
        UserSettings().setValue(QStringLiteral("Links/FeedbackForm"),
                                QStringLiteral("https://feedback.test/form"));
        action(window, "actionSubmit_Feedback")->trigger();
        // One URL from the log folder and one from this trigger. A third would mean that the
        // trigger without an address had opened something too.
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls.last(), QUrl(QStringLiteral("https://feedback.test/form")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        bool shown = false;
        // Set up before the trigger, which blocks while the dialog is open. Accepting the dialog
        // lets it return, and the flag records that the dialog was shown with a parent.
        answerWhenShown<AboutDialog>([&shown](AboutDialog* about) {
            shown = about->parentWidget() != nullptr;
            about->accept();
        });
        action(window, "actionAbout")->trigger();
        QVERIFY(shown);
    }

private:
    // Copy of the base's clip, for projects that need two different paths.
    QString m_second;
    // Folder for saved projects, emptied of files before each case.
    QString m_folder;
};

// Supplies main with an application object and runs the slots of TestMainWindow. The moc file
// included after it is needed because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
