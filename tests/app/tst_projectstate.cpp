// What the window says about the project's file: its title and whether it has unsaved changes,
// driven as the user does, through the keys, the menus and the real dialogs.
#include "model/Controller.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QAction>
#include <QDir>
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
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, EventWaitMs);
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
        QTRY_COMPARE_WITH_TIMEOUT(shots->topLevelItemCount(), 2, EventWaitMs);
        QCOMPARE(window->windowTitle(), "Velora - " + m_first);
        // Without a window manager nobody gives the window the keys back after a dialog.
        QVERIFY(activate(window));

        // A shot deleted: a change of the first project.
        WindowMouse(shots->viewport()).click(shots->visualItemRect(shots->topLevelItem(0)).center());
        QTest::keyClick(keys, Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), "Velora - " + m_first + "*", EventWaitMs);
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
        QTRY_COMPARE_WITH_TIMEOUT(shots->topLevelItemCount(), 2, EventWaitMs);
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
            QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), EventWaitMs);
            WindowMouse(file).click(file->actionGeometry(exit).center());
        });
        QCOMPARE(exiting.questions, QStringList());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), "Velora - " + m_second);
        QCOMPARE(contentsOf(m_second), second);
    }

private:
    QString m_first;
    QString m_second;
};

QTEST_MAIN(TestProjectState)
#include "tst_projectstate.moc"
