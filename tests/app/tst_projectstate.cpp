// What the window says about the project's file: its title and whether it has unsaved changes,
// driven as the user does, through the keys, the menus and the real dialogs.
#include "model/Controller.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/X11Windows.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Velora;
using namespace Velora::Test;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The titles of the message boxes a step shows, each answered Cancel, and whether a file dialog
// (cancelled) came.
struct Asked
{
    QStringList questions;
    bool fileDialog = false;
};

Asked askedDuring(const std::function<void()>& step)
{
    Asked asked;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&asked] {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            asked.questions << box->windowTitle();
            box->button(QMessageBox::Cancel)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(shown)) {
            asked.fileDialog = true;
            dialog->reject();
        }
    });
    watcher.start(20);
    step();
    return asked;
}

// Runs the step, then waits for the window's title to end with the text in an event loop of its
// own, without polling or input: only what the GUI thread is woken for gets there. How long it
// took after the step, or -1 when the cap came first.
qint64 titleComesWithoutInput(QWidget* window, const QString& ending, const std::function<void()>& step)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 ms = -1;
    const auto seen = [&](const QString& title) {
        if (ms >= 0 || !title.endsWith(ending))
            return;
        ms = clock.elapsed();
        loop.quit();
    };
    const QMetaObject::Connection watch = QObject::connect(window, &QWidget::windowTitleChanged, seen);
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    step();
    clock.start();
    seen(window->windowTitle());
    if (ms < 0) {
        cap.start(EventWaitMs);
        loop.exec();
    }
    QObject::disconnect(watch);
    return ms;
}

} // namespace

class TestProjectState : public AssembledProgramTest
{
    Q_OBJECT
public:
    TestProjectState() : AssembledProgramTest(Cases::ShareOneEach) {}

private Q_SLOTS:
    void initTestCase()
    {
        AssembledProgramTest::initTestCase();
        if (QTest::currentTestFailed())
            return;
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(folder));
        m_first = folder + QStringLiteral("/first.vlpf");
        m_second = folder + QStringLiteral("/second.vlpf");
        const QString other = TestEnvironment::scratchFolder(QStringLiteral("clips")) + "/other.mp4";
        QVERIFY(QDir().mkpath(QFileInfo(other).path()));
        QVERIFY(QFile::copy(m_clip, other));
        // Two projects of two clips each, written by the program itself.
        AssembledProgram writer;
        QSignalSpy saved(writer.controller(), &Controller::saveToFileFinished);
        writer.controller()->shotToBeAddedToShotList(m_clip, true);
        writer.controller()->shotToBeAddedToShotList(other, true);
        QVERIFY(writer.window()->saveToFile(m_first));
        QVERIFY(writer.window()->saveToFile(m_second));
        QVERIFY2(waitFor([&] { return saved.size() == 2; }, EventWaitMs),
                 waited("saved.size() == 2", EventWaitMs));
    }

    // Opening a project leaves the window as clean as the file, whatever the project before it
    // had: neither Open nor Exit then asks about changes nobody made, and no answer to such a
    // question writes the file behind the user's back.
    void anOpenedProjectHasNoChanges()
    {
        MainWindow* window = m_program->window();
        VLShotListWidget* shots = window->fileExplorer()->shotList();
        QWindow* keys = window->windowHandle();
        answerFileDialog(m_first);
        QTest::keyClick(keys, Qt::Key_O, Qt::ControlModifier);
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 2; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 2", EventWaitMs));
        QCOMPARE(window->windowTitle(), "Velora - " + m_first);
        // Without a window manager nobody gives the window the keys back after a dialog.
        QVERIFY(activate(window));

        // A shot deleted: a change of the first project.
        WindowMouse(shots->viewport()).click(shots->visualItemRect(shots->topLevelItem(0)).center());
        QTest::keyClick(keys, Qt::Key_Delete);
        QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + m_first + "*"; }, EventWaitMs),
                 waited("window->windowTitle() == \"Velora - \" + m_first + \"*\"", EventWaitMs));
        QCOMPARE(shots->topLevelItemCount(), 1);

        // Open, the change let go, another project.
        const QByteArray second = contentsOf(m_second);
        QString question;
        answerMessageBox(QMessageBox::No, &question);
        answerFileDialog(m_second);
        QTest::keyClick(keys, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(question, QStringLiteral("Unsaved changes"));
        QCOMPARE(window->windowTitle(), "Velora - " + m_second);
        // Its clips come after the model cleared the project before it.
        QVERIFY2(waitFor([&] { return shots->topLevelItemCount() == 2; }, EventWaitMs),
                 waited("shots->topLevelItemCount() == 2", EventWaitMs));
        QVERIFY(activate(window));

        // Open again: the file dialog at once.
        const Asked opening = askedDuring([keys] { QTest::keyClick(keys, Qt::Key_O, Qt::ControlModifier); });
        QCOMPARE(opening.questions, QStringList());
        QVERIFY(opening.fileDialog);
        QVERIFY(activate(window));

        // File > Exit: the window goes without a question, the file as it was.
        QMenuBar* bar = window->menuBar();
        auto* file = window->findChild<QMenu*>(QStringLiteral("menuFile"));
        QAction* exit = window->findChild<QAction*>(QStringLiteral("actionExit"));
        const Asked exiting = askedDuring([&] {
            WindowMouse(bar).click(bar->actionGeometry(file->menuAction()).center());
            QVERIFY2(waitFor([&] { return file->isVisible(); }, EventWaitMs),
                     waited("file->isVisible()", EventWaitMs));
            WindowMouse(file).click(file->actionGeometry(exit).center());
        });
        QCOMPARE(exiting.questions, QStringList());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), "Velora - " + m_second);
        QCOMPARE(contentsOf(m_second), second);
    }

    // The title follows a save at once, with no input event to wake the window: after Ctrl+S, and
    // after Save As ended with Enter in its dialog. The window manager reads it from the X server,
    // under either of its two names.
    void theTitleFollowsASaveWithoutInput()
    {
        MainWindow* window = m_program->window();
        QWindow* keys = window->windowHandle();
        const unsigned long id = window->winId();
        const auto onServer = [id](const char* name) { return X11Windows::text(id, name); };
        m_program->controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->windowTitle() == QStringLiteral("Velora*"); }, EventWaitMs),
                 waited("window->windowTitle() == QStringLiteral(\"Velora*\")", EventWaitMs));
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("titles"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : {QStringLiteral("first.vlpf"), QStringLiteral("second.vlpf")}) {
            const QString path = folder + QLatin1Char('/') + name;
            answerWhenShown<QFileDialog>([path](QFileDialog* dialog) {
                QWindow* typing = dialog->windowHandle();
                for (const QChar c : path)
                    QTest::keyClick(typing, c.toLatin1());
                QTest::keyClick(typing, Qt::Key_Return);
            });
            QVERIFY(titleComesWithoutInput(window, name, [keys] {
                        QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
                    }) >= 0);
            QCOMPARE(window->windowTitle(), "Velora - " + path);
            for (const char* name : {"WM_NAME", "_NET_WM_NAME"})
                QVERIFY2(waitFor([&] { return onServer(name) == "Velora - " + path; }, EventWaitMs),
                         waited("onServer(name) == \"Velora - \" + path", EventWaitMs));
            QVERIFY(activate(window));

            m_program->controller()->exposureAmountChangedFromUI(name.size() / 10.0f);
            QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + path + "*"; }, EventWaitMs),
                     waited("window->windowTitle() == \"Velora - \" + path + \"*\"", EventWaitMs));
            QVERIFY(titleComesWithoutInput(window, name, [keys] {
                        QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
                    }) >= 0);
            QCOMPARE(window->windowTitle(), "Velora - " + path);
            for (const char* name : {"WM_NAME", "_NET_WM_NAME"})
                QVERIFY2(waitFor([&] { return onServer(name) == "Velora - " + path; }, EventWaitMs),
                         waited("onServer(name) == \"Velora - \" + path", EventWaitMs));
        }
    }

private:
    QString m_first;
    QString m_second;
};

QTEST_MAIN(TestProjectState)
#include "tst_projectstate.moc"
