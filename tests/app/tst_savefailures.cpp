// Saves that fail, seen from the window: the user is told why, the project stays unsaved, and
// closing asks again instead of quitting without the work. No save leaves an empty file behind.
#include "gpu/OpenGLPreview.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "presets/VLPresetsWidget.h"
#include "records/PathsHelper.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "startup/ResourcesHelper.h"
#include "tests/app/AssembledProgram.h"
#include "tests/app/AssembledProgramTest.h"
#include "tests/app/DialogAnswers.h"
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPanelHeaderWidget.h"
#include "ui/VLFilmSettings.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Velora;
using namespace Velora::Test;

namespace {

// "ZZ99": a profile no catalogue of the test's data root holds, so the clip cannot be written.
constexpr uint UnknownProfile = 0x39395A5A;

// A file that is missing or cannot be opened reads as empty, which lets waits poll a path before
// the file exists. It also means that empty contents do not prove absence; checks for that use
// QFileInfo::exists.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSaveFailures : public AssembledProgramTest
{
    Q_OBJECT
public:
    // The cases assemble the program themselves, since two of them need a prepared disk first and
    // two check files after the program has gone.
    TestSaveFailures() : AssembledProgramTest(Cases::MakeTheirOwn) {}

private Q_SLOTS:
    // This slot hides the one of the base class, and Qt Test calls just this one, so the base's
    // preparation has to be called by hand, before the scratch folder is asked for.
    void initTestCase()
    {
        AssembledProgramTest::initTestCase();
        m_folder = TestEnvironment::scratchFolder(QStringLiteral("failing"));
    }

    // Keeps an autosave of one case from being opened as the project of the next. QFile::remove
    // does not delete folders, so a case that puts a folder at this path must take it away itself.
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
            QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                     waited("window->isModified()", EventWaitMs));
            // Adding the clip made the project modified; this makes it impossible to write, so the
            // save fails because of its content and not because of the disk.
            system.controller()->sourceTypeChangedFromUI(UnknownProfile);
            // Created before the save is triggered, so the spy is already listening when the
            // result arrives.
            QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
            LogCapture log;
            // Prepared before the trigger, which opens the file dialog.
            answerFileDialog(path);
            window->findChild<QAction*>(QStringLiteral("actionSaveAs"))->trigger();
            // The result comes by signal after the trigger has returned; its first argument tells
            // whether the save succeeded.
            QVERIFY(finished.wait(EventWaitMs));
            QCOMPARE(finished.first().first().toBool(), false);
            QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 1);
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(window->isModified());
            // No project name stands before the star, because the failed path was not taken over
            // as the project's.
            QCOMPARE(window->windowTitle(), QStringLiteral("Velora*"));

            // The autosave fails too and says so once, not at every interval.
            window->autosaveTriggered();
            // Two texts are told apart here: this one is logged at each failed attempt, while "The
            // autosave could not be written to" is what the user is told.
            QVERIFY2(waitFor([&] { return log.count(QStringLiteral("Autosave not written to")) == 1; },
                             EventWaitMs),
                     waited("log.count(QStringLiteral(\"Autosave not written to\")) == 1", EventWaitMs));
            window->autosaveTriggered();
            // The second attempt must be seen to have failed before the user's message is counted;
            // otherwise a count of 1 could just mean that the attempt was not over yet.
            QVERIFY2(waitFor([&] { return log.count(QStringLiteral("Autosave not written to")) == 2; },
                             EventWaitMs),
                     waited("log.count(QStringLiteral(\"Autosave not written to\")) == 2", EventWaitMs));
            QCOMPARE(log.count(QStringLiteral("The autosave could not be written to ") +
                               PathsHelper::instance()->autosaveProjectPath()),
                     1);
            QVERIFY(!QFileInfo::exists(PathsHelper::instance()->autosaveProjectPath()));

            // Yes saves, the save fails: the window stays with its work.
            QString question;
            // Both answers are set up before close, which asks them in turn: first whether to
            // save, then where, since the project still has no file.
            answerMessageBox(QMessageBox::Yes, &question);
            answerFileDialog(path);
            QVERIFY(!window->close());
            QCOMPARE(question, QStringLiteral("Unsaved changes"));
            QVERIFY(window->isVisible());
            QVERIFY(window->isModified());
            // One message from Save As and one from the save on closing.
            QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 2);
            // Asked again; No lets it go.
            question.clear();
            // The title was cleared above, so finding it again proves that a second question was
            // asked.
            answerMessageBox(QMessageBox::No, &question);
            QVERIFY(window->close());
            QCOMPARE(question, QStringLiteral("Unsaved changes"));
        }
        // Checked once more after the program has gone, so that a file written during exit would
        // be noticed too.
        QVERIFY(!QFileInfo::exists(path));
    }

    // Save on a full disk: the project file keeps its last version and the title its "*";
    // with room again, Yes on closing saves and the window goes.
    void fullDiskKeepsTheProject()
    {
        // Declared before the program and so destroyed after it. There is room at first, because
        // the case needs one good save to compare with.
        FullDisk disk(QStringLiteral("projects"), 1 << 20);
        const QString path = disk.path() + QStringLiteral("/project.vlpf");
        AssembledProgram system;
        MainWindow* window = system.window();
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                 waited("window->isModified()", EventWaitMs));
        QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
        // The return value tells only that the save was begun; whether it succeeded comes with the
        // signal.
        QVERIFY(window->saveToFile(path));
        QVERIFY(finished.wait(EventWaitMs));
        QCOMPARE(window->windowTitle(), "Velora - " + path);
        const QByteArray saved = contentsOf(path);
        // An unreadable file would read as empty, and the later comparison would then prove
        // nothing.
        QVERIFY(saved.size() > 1000);

        system.controller()->exposureAmountChangedFromUI(1.5f);
        QVERIFY2(waitFor([&] { return window->windowTitle() == "Velora - " + path + "*"; }, EventWaitMs),
                 waited("window->windowTitle() == \"Velora - \" + path + \"*\"", EventWaitMs));
        QVERIFY(disk.fill());
        LogCapture log;
        window->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
        QVERIFY(finished.wait(EventWaitMs));
        // The spy still holds the successful save as its first entry, so the failed one is the
        // last.
        QCOMPARE(finished.last().first().toBool(), false);
        QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 1);
        QCOMPARE(window->windowTitle(), "Velora - " + path + "*");
        // Byte for byte the earlier version: a failed save must neither cut the file short nor
        // replace it.
        QCOMPARE(contentsOf(path), saved);

        // The room has to be back before closing, because Yes saves during close. The project has
        // a path by now, so no file dialog is answered.
        disk.release();
        answerMessageBox(QMessageBox::Yes);
        QVERIFY(window->close());
        QVERIFY(contentsOf(path) != saved);
        // The exposure set before the failed save reaches the file, so the edit was kept in the
        // program all along.
        QVERIFY(contentsOf(path).contains("<Exposure>1.5"));
    }

    // An autosave that cannot be written is said once, with the reason, while the project file
    // and the window's "*" stay as they were; once autosaves succeed again, a new failure is
    // said again.
    void failedAutosaveIsSaidOnce()
    {
        const QString project = m_folder + QStringLiteral("/autosaved.vlpf");
        const QString autosave = PathsHelper::instance()->autosaveProjectPath();
        AssembledProgram system;
        MainWindow* window = system.window();
        system.controller()->shotToBeAddedToShotList(m_clip, true);
        QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                 waited("window->isModified()", EventWaitMs));
        QSignalSpy finished(system.controller(), &Controller::saveToFileFinished);
        QVERIFY(window->saveToFile(project));
        QVERIFY(finished.wait(EventWaitMs));
        // Taken before the edit, so any autosave that touched the project file would show as a
        // difference.
        const QByteArray saved = contentsOf(project);
        system.controller()->exposureAmountChangedFromUI(1.5f);
        QVERIFY2(waitFor([&] { return window->isModified(); }, EventWaitMs),
                 waited("window->isModified()", EventWaitMs));

        // A folder where the autosave's file belongs: no save can replace it.
        QVERIFY(QDir().mkpath(autosave));
        LogCapture log;
        const QString said = QStringLiteral("The autosave could not be written to ") + autosave;
        // Each round waits for its own failure to be logged before the next begins, so three
        // separate attempts are made: the log line is counted up to 3 while the user's message
        // stays at 1.
        for (int interval = 1; interval <= 3; ++interval) {
            window->autosaveTriggered();
            QVERIFY2(
                waitFor([&] { return log.count(QStringLiteral("Autosave not written to")) == interval; },
                        EventWaitMs),
                waited("log.count(QStringLiteral(\"Autosave not written to\")) == interval", EventWaitMs));
        }
        QCOMPARE(log.count(said), 1);
        QVERIFY(log.messages().filter(said).first().contains(QStringLiteral("It is not a regular file.")));
        QCOMPARE(contentsOf(project), saved);
        QCOMPARE(window->windowTitle(), "Velora - " + project + "*");

        QVERIFY(QDir(autosave).removeRecursively());
        // This success is what makes the next failure news again; without it the count of said
        // would stay at 1.
        window->autosaveTriggered();
        QVERIFY2(waitFor([&] { return contentsOf(autosave).contains("<Exposure>1.5"); }, EventWaitMs),
                 waited("contentsOf(autosave).contains(\"<Exposure>1.5\")", EventWaitMs));
        // The good autosave left a regular file, which must go before a folder can be made at the
        // same path.
        QVERIFY(QFile::remove(autosave) && QDir().mkpath(autosave));
        window->autosaveTriggered();
        QVERIFY2(waitFor([&] { return log.count(said) == 2; }, EventWaitMs),
                 waited("log.count(said) == 2", EventWaitMs));
        QCOMPARE(contentsOf(project), saved);
        // The init slot removes files only, so the folder would still be in the way of the next
        // case.
        QVERIFY(QDir(autosave).removeRecursively());
        answerMessageBox(QMessageBox::No);
        QVERIFY(window->close());
    }

    // "Save as preset" with the presets folder on a full disk: the preset shows in the strip, the
    // error dialog names its group file and its thumbnail with the reason, and once there is room
    // again the exit writes both.
    void unwritablePresetIsSaidAndKept()
    {
        const QString presets = PathsHelper::instance()->presetsFolder();
        // 8 << 20 is eight times the size used for the project disk: the example presets have to
        // fit on it before it is filled.
        const std::unique_ptr<FullDisk> disk = FullDisk::over(presets, 8 << 20);
        if (!disk->isMounted())
            QSKIP("no tmpfs to fill (not root?)");
        // The mounted disk covers the folder and starts empty, so the examples are installed on it
        // before the program reads its presets.
        QVERIFY(ResourcesHelper::installExamplePresets());
        QByteArray added;
        QString thumbnail;
        {
            AssembledProgram system;
            MainWindow* window = system.window();
            VLFilmSettings* page = showOnGradingPage(system, m_clip);
            // The preview and the strip become ready in their own time; a preset is saved only
            // once there is a shader processor and a selected group.
            QVERIFY2(waitFor([&] { return page->preview()->shaderProcessor(); }, EventWaitMs),
                     waited("page->preview()->shaderProcessor()", EventWaitMs));
            auto* strip = page->findChild<VLPresetsWidget*>();
            QVERIFY2(waitFor([&] { return strip->groupBox()->currentIndex() >= 0; }, EventWaitMs),
                     waited("strip->groupBox()->currentIndex() >= 0", EventWaitMs));
            PresetsManager* store = PresetsManager::instance();
            // The new preset's id is not known beforehand. It is found by taking these ids away
            // from those present after the save, which must leave exactly one.
            const QSet<QByteArray> before = presetIds(system.controller(), store);
            QVERIFY(disk->fill());
            LogCapture log;
            auto* save = window->headerWidget()->findChild<QPushButton*>(QStringLiteral("savePresetButton"));
            WindowMouse(save).click(save->rect().center());
            // Two messages are expected, one for the group file and one for the thumbnail, each
            // checked by its path below.
            QVERIFY2(
                waitFor(
                    [&] { return log.messages().filter(QStringLiteral("could not be saved")).size() == 2; },
                    EventWaitMs),
                waited("log.messages().filter(QStringLiteral(\"could not be saved\")).size() == 2",
                       EventWaitMs));
            QSet<QByteArray> now = presetIds(system.controller(), store);
            now.subtract(before);
            QCOMPARE(now.size(), 1);
            added = *now.begin();
            const QUuid uuid(added);
            // Kept outside the block because the picture is loaded after the program has gone.
            thumbnail = store->getThumbnailPath(&uuid, true);
            const QString reason = QString::fromLocal8Bit(strerror(ENOSPC));
            QCOMPARE(log.messages().filter(presets + QStringLiteral("examples.vlpreset: ") + reason).size(),
                     1);
            QCOMPARE(log.messages().filter(thumbnail + QStringLiteral(": ") + reason).size(), 1);
            // The id is in the store but not in the file, so at this point the preset exists in
            // memory alone.
            QVERIFY(!contentsOf(presets + QStringLiteral("examples.vlpreset")).contains(added));
            // Shown with its picture, from memory.
            QVERIFY(!store->getThumbnailForId(added).isNull());
            // Room must be there before the window closes, since the exit tries the two files
            // again. No discards the project, yet the preset is still written.
            disk->release();
            answerMessageBox(QMessageBox::No);
            QVERIFY(window->close());
        }
        QVERIFY(contentsOf(presets + QStringLiteral("examples.vlpreset")).contains(added));
        QImage picture;
        // The format is named, so the file must really be a readable TIFF and not just exist.
        QVERIFY(picture.load(thumbnail, "TIFF"));
    }

private:
    // Collects the ids under the model's read lock, held for the whole walk because the groups and
    // presets are reached through the store's own pointers. A group without a preset container is
    // passed over. The returned set holds ids, not presets, and can be used after the lock is
    // gone.
    static QSet<QByteArray> presetIds(const Controller* controller, PresetsManager* store)
    {
        const ModelReadLock lock(controller);
        QSet<QByteArray> ids;
        for (const PresetGroup* group : *store->getGroups()) {
            if (group->getPresets()) {
                for (const Preset* preset : *group->getPresets())
                    ids.insert(preset->getId());
            }
        }
        return ids;
    }

    // Set once in initTestCase and shared by the cases, which use different file names in it.
    QString m_folder;
};

QTEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
