// Saves that fail, seen from the window: the user is told why, the project stays unsaved, and
// closing asks again instead of quitting without the work. No save leaves an empty file behind.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "records/PathsHelper.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

namespace {

// "ZZ99": a profile no catalogue of the test's data root holds, so the clip cannot be written.
constexpr uint UnknownProfile = 0x39395A5A;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSaveFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(AssembledProgram::prepare());
        m_clip = TestClips::h264Silent();
        QVERIFY(!m_clip.isEmpty());
        m_folder = TestEnvironment::scratchFolder(QStringLiteral("failing"));
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void init() { QFile::remove(PathsHelper::instance()->autosaveProjectPath()); }

    // A clip the writer cannot write: Save As tells why and leaves no file, the autosave leaves
    // none either, and closing after the failed save asks again.
    void failedSaveKeepsTheWindow()
    {
        const QString path = m_folder + QStringLiteral("/unwritable.vlpf");
        {
            AssembledProgram system;
            MainWindow* window = system.window();
            system.controller()->shotToBeAddedToShotList(m_clip, true);
            QTRY_VERIFY(window->isModified());
            system.controller()->sourceTypeChangedFromUI(UnknownProfile);
            QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
            LogCapture log;
            answerFileDialog(path);
            window->findChild<QAction*>(QStringLiteral("actionSaveAs"))->trigger();
            QVERIFY(finished.wait());
            QCOMPARE(finished.first().first().toBool(), false);
            QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 1);
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(window->isModified());
            QCOMPARE(window->windowTitle(), QStringLiteral("Velora*"));

            window->autosaveTriggered();
            QTRY_COMPARE(log.count(QStringLiteral("Autosave not written to")), 1);
            QVERIFY(!QFileInfo::exists(PathsHelper::instance()->autosaveProjectPath()));

            // Yes saves, the save fails: the window stays with its work.
            QString question;
            answerMessageBox(QMessageBox::Yes, &question);
            answerFileDialog(path);
            QVERIFY(!window->close());
            QCOMPARE(question, QStringLiteral("Unsaved changes"));
            QVERIFY(window->isVisible());
            QVERIFY(window->isModified());
            QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 2);
            // Asked again; No lets it go.
            question.clear();
            answerMessageBox(QMessageBox::No, &question);
            QVERIFY(window->close());
            QCOMPARE(question, QStringLiteral("Unsaved changes"));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // Save on a full disk: the project file keeps its last version and the title its "*";
    // with room again, Yes on closing saves and the window goes.
    void fullDiskKeepsTheProject()
    {
        FullDisk disk(QStringLiteral("projects"), 1 << 20);
        const QString path = disk.path() + QStringLiteral("/project.vlpf");
        AssembledProgram system;
        MainWindow* window = system.window();
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QTRY_VERIFY(window->isModified());
        QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
        QVERIFY(window->saveToFile(path));
        QVERIFY(finished.wait());
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        const QByteArray saved = contentsOf(path);
        QVERIFY(saved.size() > 1000);

        system.controller()->exposureAmountChangedFromUI(1.5f);
        QTRY_COMPARE(window->windowTitle(), "Velora - " + path + "*");
        QVERIFY(disk.fill());
        LogCapture log;
        window->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
        QVERIFY(finished.wait());
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 1);
        QCOMPARE(window->windowTitle(), "Velora - " + path + "*");
        QCOMPARE(contentsOf(path), saved);

        disk.release();
        answerMessageBox(QMessageBox::Yes);
        QVERIFY(window->close());
        QVERIFY(contentsOf(path) != saved);
        QVERIFY(contentsOf(path).contains("<Exposure>1.5"));
    }

private:
    QString m_clip;
    QString m_folder;
};

QTEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
