/*
 * Runs editing, saving and loading commands against a Model and compares the resulting shot list,
 * undo list, signals, log text and bytes on disk. The editing and saving tests call runCommands
 * directly, so each result can be checked on the next line. The threaded loading test passes its
 * work through a Controller and a ProjectLoader, and looks into the Model only once the thread has
 * ended. Malformed files are variants of one good three-clip project, made by cutting it or
 * replacing text, and are loaded with no Model behind the Controller. Clip files live in a folder
 * shared by the tests, so leftovers are removed before a path is created again.
 */
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelThreads.h"
#include "model/ProjectFileReader.h"
#include "model/ProjectLoader.h"
#include "records/AssetMetadata.h"
#include "records/PathsHelper.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

// A FIFO is never opened: it would block.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // The isFile() test must stay left of open(), because && stops there for a FIFO, a folder or a
    // missing path. All of these, like a file that fails to open, give an empty array, so a caller
    // cannot tell them from an empty file.
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit(). If the open or
    // the write falls short, commit() is not reached and whatever was at the path stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Gives the id in the form the RemoveShot undo task carries as its payload, so the two can be
// compared directly.
QByteArray idOf(const SequenceItem* item)
{
    return item->getUuid().toByteArray();
}

// A project of three clips, the first trimmed.
QByteArray threeClipProject(const ShotListClips& clips)
{
    const QList<SequenceItem*> items{clips.newClip(0), clips.newClip(1), clips.newClip(2)};
    // Set before the project is written out, so the trim ends up in the bytes. The loading test
    // looks for this 10 again after a load.
    items[0]->setStartingPoint(10);
    const QByteArray bytes = ProjectFixtures::projectOf(items);
    // The clips belong to this function and are deleted once the bytes are made; the returned
    // array does not depend on them.
    ProjectFixtures::deleteClips(items);
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Apart from the data-driven test,
// which needs none, each test makes its own Model, so no shot list or undo list carries over.
class TestProjectCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions, so the tests can rely on the
    // installation being there.
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's lookups log from the thread pool: they must end before the test's logger does.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void addingFilesByPath()
    {
        const QString clip = TestClips::h264Silent();
        QVERIFY(!clip.isEmpty());
        const QString text = ClipFactory::write(QStringLiteral("notes.txt"), "notes");
        const QString fake = ClipFactory::write(QStringLiteral("fake.mov"), "not a movie");
        Model model;
        // Connected before the first add, so it records that clip becoming current. The count must
        // then stay at 1, because later adds do not move the current clip.
        QSignalSpy current(&model, &Model::currentClipChanged);
        LogCapture log;

        // The frame count is there once the add returns: the handler waited for the record.
        model.runCommands(new BaseTask(BaseTask::PushAsset, clip));
        QCOMPARE(model.shotList().size(), 1);
        SequenceItem* first = model.shotList().first();
        QCOMPARE(first->getEndingPoint(), 100u);
        QCOMPARE(first->getSettings(), model.settingsManager().getSettingsForID(first->getUuid()));
        QCOMPARE(model.currentItem(), first);
        QCOMPARE(current.size(), 1);
        // An add leaves its inverse on the undo list: a RemoveShot task that holds the id of the
        // clip just added.
        QCOMPARE(model.undoList().first()->code(), uint32_t(BaseTask::RemoveShot));
        QCOMPARE(*model.undoList().first()->payload<QByteArray>(), idOf(first));

        // Refused: the same whole file again, and files that are not video for the checked add.
        for (const QString& path : {clip, text, fake})
            model.runCommands(new BaseTask(BaseTask::PushAsset, path));
        QCOMPARE(model.shotList().size(), 1);
        // A refused add must leave no undo entry, or a later Undo would act on a clip that never
        // entered the list.
        QCOMPARE(model.undoList().size(), 1);
        // The unchecked add skips the video check but not the duplicate check, so the untrimmed
        // whole file is still turned away.
        model.runCommands(new BaseTask(BaseTask::PushAssetWithoutCheck, clip));
        QCOMPARE(model.shotList().size(), 1);

        // Once the first is trimmed the file is no duplicate; the unchecked add takes any file.
        model.runCommands(new BaseTask(BaseTask::SetStartingPoint, 10u));
        model.runCommands(new BaseTask(BaseTask::PushAssetWithoutCheck, clip));
        model.runCommands(new BaseTask(BaseTask::PushAssetWithoutCheck, fake));
        QCOMPARE(model.shotList().size(), 3);
        // Two lines and not three: the duplicate refused above is not logged as added.
        QCOMPARE(log.count(QStringLiteral("New Shot added to shotList - NoCheck:")), 2);
        // The text file posing as a movie has no frames to count, so its clip is in the list with
        // an end of 0.
        QCOMPARE(model.shotList().at(2)->getEndingPoint(), 0u);
        QCOMPARE(model.currentItem(), first);
        QCOMPARE(current.size(), 1);

        // Undo takes the clip off; redo brings the same clip back.
        SequenceItem* added = model.shotList().at(1);
        // The two undos take off the fake movie and then the second copy of the clip, leaving the
        // trim of the first in place. The single redo brings back the step undone last, the second
        // copy. It is compared by pointer, so the clip object has to survive being taken off the
        // list.
        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.shotList(), QList<SequenceItem*>{first});
        model.runCommands(new BaseTask(BaseTask::Redo));
        QCOMPARE(model.shotList(), (QList<SequenceItem*>{first, added}));

        // A FIFO is no video file, and the unchecked add's wait for its record ends all the same.
        const QString fifo = ClipFactory::folder() + QStringLiteral("/pipe.mov");
        // mkfifo fails when the path already exists, so a pipe left by an earlier run has to go
        // first.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        model.runCommands(new BaseTask(BaseTask::PushAsset, fifo));
        QCOMPARE(model.shotList().size(), 2);
        model.runCommands(new BaseTask(BaseTask::PushAssetWithoutCheck, fifo));
        QCOMPARE(model.shotList().size(), 3);
        QCOMPARE(model.shotList().last()->getEndingPoint(), 0u);
    }

    // Paths a project file can hold come back exactly; others are refused when added.
    void pathsWithLineBreaksSurviveASaveAndLoad()
    {
        const QString clip = TestClips::h264Silent();
        // An XML parser turns a bare carriage return, or a carriage return with its line feed,
        // into a single line feed. These names come back unchanged only if the writer escapes such
        // characters.
        const QStringList kept{"carriage\rreturn.mp4", "line\nfeed.mp4", "tab\there.mp4",
                               "both\r\nends\r.mp4"};
        // A control character, the two non-characters XML refuses, the others, which its readers
        // may refuse, and surrogates without their pair, which no UTF-8 can carry.
        const QStringList refusedNames{QStringLiteral("bell\x07"),
                                       QStringLiteral("reversed") + QChar(0xFFFE),
                                       QStringLiteral("last") + QChar(0xFFFF),
                                       QStringLiteral("arabic") + QChar(0xFDD0),
                                       QStringLiteral("plane one") + QChar(0xD83F) + QChar(0xDFFF),
                                       QStringLiteral("high") + QChar(0xD800) + QStringLiteral("alone"),
                                       QStringLiteral("low") + QChar(0xDC00)};
        QStringList paths;
        for (const QString& name : kept) {
            paths.append(ClipFactory::folder() + QLatin1Char('/') + name);
            // QFile::copy does not overwrite, so a leftover from an earlier run would make the
            // copy fail.
            QFile::remove(paths.last());
            QVERIFY(QFile::copy(clip, paths.last()));
        }
        QStringList refused;
        for (const QString& name : refusedNames) {
            refused.append(ClipFactory::folder() + QLatin1Char('/') + name + QStringLiteral(".mp4"));
            QFile::remove(refused.last());
            // The result is left unchecked because a file system may not accept some of these
            // names. The refusal expected below concerns the path itself, not the file behind it.
            QFile::copy(clip, refused.last());
        }
        const QTemporaryDir folder;
        const QString project = folder.filePath(QStringLiteral("project.vlpf"));
        Model model;
        LogCapture log;
        for (const QString& path : paths + refused)
            model.runCommands(new BaseTask(BaseTask::PushAssetWithoutCheck, path));
        for (const QString& path : refused)
            model.runCommands(new BaseTask(BaseTask::PushAsset, path));
        // Each refused path is offered twice, once to the unchecked add and once to the checked
        // one: 7 names give 14 messages.
        QCOMPARE(log.count(QStringLiteral(
                     "Can't add a clip whose path holds characters a project file cannot store:")),
                 2 * refused.size());
        QCOMPARE(model.shotList().size(), paths.size());
        model.runCommands(new BaseTask(BaseTask::SaveProject, project));
        const QByteArray saved = contentsOf(project);
        QFile file(project);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ProjectFileReader reader;
        QVERIFY(reader.read(&file));
        QStringList read;
        for (const SequenceItem* item : reader.items())
            read.append(item->getAsset()->path);
        // Compares text and order, so a path that lost or changed one character fails here.
        QCOMPARE(read, paths);
        // Writing the clips that were read gives the saved bytes again, so nothing in the file was
        // lost on the way through the reader.
        QCOMPARE(ProjectFixtures::projectOf(reader.items()), saved);
    }

    void savingKeepsThePreviousFileOnFailure()
    {
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("project.vlpf"));
        // Puts a file at the path beforehand, so the first save has to replace something.
        QVERIFY(writeBytes(path, "previous project"));
        const ShotListClips clips;
        Model model;
        for (int i = 0; i < 3; ++i)
            model.runCommands(clips.addRecord(i));
        QSignalSpy saved(&model, &Model::finishSaving);
        LogCapture log;

        model.runCommands(new BaseTask(BaseTask::SaveProject, path));
        QCOMPARE(saved.size(), 1);
        // takeFirst() empties the spy, so the next size check counts only the answer to the next
        // save.
        QCOMPARE(saved.takeFirst().first().toBool(), true);
        const QByteArray written = contentsOf(path);
        QVERIFY(written.contains("<SequenceItems timeline=\"0\" total-items=\"3\">"));

        // A profile the catalogue lacks cannot be written; the file on disk stays whole.
        model.runCommands(new BaseTask(BaseTask::SetSourceType, TestInstallation::UnknownProfile));
        model.runCommands(new BaseTask(BaseTask::SaveProject, path));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.takeFirst().first().toBool(), false);
        QCOMPARE(log.count(QStringLiteral("Error while writing profile ID.")), 1);
        QCOMPARE(log.count(QStringLiteral("Project file badly written")), 1);
        // The failed save must leave the bytes of the last good one, not a partly written project.
        QCOMPARE(contentsOf(path), written);
        // The folder holds just the project, so the failed save has left no temporary file behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"project.vlpf"});

        // A folder cannot be opened for writing: reported, and answered as a failed save.
        model.runCommands(new BaseTask(BaseTask::SaveProject, folder.path()));
        QCOMPARE(log.count(QStringLiteral("Can't open selected file")), 1);
        QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + folder.path() +
                           QLatin1Char(':')),
                 1);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.takeFirst().first().toBool(), false);
    }

    void autosaveNeverWritesHalfALoad()
    {
        const QString autosave = PathsHelper::instance()->autosaveProjectPath();
        QFile::remove(autosave);
        const ShotListClips clips;
        Model model;
        model.runCommands(clips.addRecord(0));
        // This edit comes before the spies are connected, so anything it signals is not counted
        // below.
        model.runCommands(new BaseTask(BaseTask::ExposureAboutToChange));
        QSignalSpy saved(&model, &Model::finishSaving);
        QSignalSpy unsaved(&model, &Model::unsavedChangesNoticed);

        // Its folder is made when missing; success is silent and the project stays unsaved.
        model.runCommands(new BaseTask(BaseTask::SaveProject, autosave));
        const QByteArray oneClip = contentsOf(autosave);
        QVERIFY(oneClip.contains("total-items=\"1\""));
        QVERIFY(saved.isEmpty());
        // A second edit after the autosave. Had the autosave marked the project as saved, this
        // edit would announce unsaved changes afresh; the empty spy shows that it did not.
        model.runCommands(new BaseTask(BaseTask::KelvinAboutToChange));
        QVERIFY(unsaved.isEmpty());

        // ClearProject opens a load that lasts until ProjectLoaded. An autosave in between must
        // leave the file alone: it still holds the old project's one clip, although the model
        // already has a clip of the next.
        model.runCommands(new BaseTask(BaseTask::ClearProject, QStringLiteral("/projects/next.vlpf")));
        model.runCommands(clips.addRecord(1));
        model.runCommands(new BaseTask(BaseTask::SaveProject, autosave));
        QCOMPARE(contentsOf(autosave), oneClip);
        model.runCommands(clips.addRecord(2));
        model.runCommands(new BaseTask(BaseTask::ProjectLoaded));
        model.runCommands(new BaseTask(BaseTask::SaveProject, autosave));
        // The two clips are those added after ClearProject; the one added before it is gone. The
        // same command that wrote nothing during the load writes again once ProjectLoaded has run.
        QVERIFY(contentsOf(autosave).contains("total-items=\"2\""));
        QVERIFY(saved.isEmpty());
    }

    void loadingThroughTheController()
    {
        const ShotListClips clips;
        const QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("three.vlpf"));
        QVERIFY(writeBytes(path, threeClipProject(clips)));

        QThread modelThread;
        Model model;
        // Held by pointer so that it can be destroyed before the checks at the end. The loader
        // keeps using this controller, so it must not be called after the reset.
        auto controller = std::make_unique<Controller>();
        startModelThreads(&model, &modelThread, controller.get());
        ProjectLoader loader(controller.get());
        // The reader processes events: a second load asked for meanwhile is refused.
        bool second = true;
        // The timer fires only when events are processed, which first happens inside the load
        // below. The flag starts as true, so the test also fails if the timer never ran during
        // that load.
        QTimer::singleShot(0, this, [&] {
            QVERIFY(loader.isLoading());
            second = loader.load(path);
        });
        LogCapture log;
        QVERIFY(loader.load(path));
        QVERIFY(!second);
        QCOMPARE(log.count(QStringLiteral("A project is being loaded already")), 1);
        QVERIFY(!loader.isLoading());
        // A file that cannot be read leaves the loaded project alone.
        const QString broken = folder.filePath(QStringLiteral("broken.vlpf"));
        // The first 300 bytes stop in the middle of the project, so the parser runs out of input.
        QVERIFY(writeBytes(broken, contentsOf(path).left(300)));
        QVERIFY(!loader.load(broken));
        // Runs everything queued, then ends the task thread.
        controller.reset();
        modelThread.quit();
        // Once wait() returns, the thread has ended and the model can be read from here without a
        // race.
        modelThread.wait();

        QCOMPARE(model.shotList().size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(model.shotList().at(i)->getAsset()->id, clips.asset(i)->id);
        QCOMPARE(model.shotList().first()->getStartingPoint(), 10u);
        // Loading makes the first clip current.
        QCOMPARE(model.currentItem(), model.shotList().first());
        // The clips a load adds are not edits of the user's, so there must be nothing to undo.
        QVERIFY(model.undoList().isEmpty());
        QVERIFY(!model.isLoadingProject());
        // Saved again, the loaded project is the same file byte for byte.
        const QString again = folder.filePath(QStringLiteral("again.vlpf"));
        model.runCommands(new BaseTask(BaseTask::SaveProject, again));
        QCOMPARE(contentsOf(again), contentsOf(path));
    }

    // Malformed project files: each gives its message, none crashes or hangs, and the file on
    // disk is read, never changed.
    void malformedProjectFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("messages");
        // Static because the rows hold only paths: the files must still exist when the test
        // function runs, after this one has returned. A local folder would be deleted on return.
        static const QTemporaryDir folder;
        const ShotListClips clips;
        const QByteArray good = threeClipProject(clips);
        auto file = [&](const char* name, const QByteArray& bytes) {
            const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".vlpf"));
            writeBytes(path, bytes);
            return path;
        };
        const QStringList unloadable{"Can't load selected file."};

        // The cuts fall near the start, in the middle and just before the end. For a project of
        // 1000 bytes they would keep 50, 500 and 970 bytes.
        for (double fraction : {0.05, 0.5, 0.97}) {
            const QByteArray name = "truncated at " + QByteArray::number(fraction);
            QTest::newRow(name) << file(name.constData(), good.left(int(good.size() * fraction))) << false
                                << unloadable + QStringList{"Parser Error (line:"};
        }
        // A clip that cannot be read is logged and skipped, and the load as a whole still
        // succeeds.
        QTest::newRow("elements out of order")
            << file("order",
                    ProjectFixtures::replaced(ProjectFixtures::replaced(good, "<EndFrame>100</EndFrame>",
                                                                        "<StartFrame>10</StartFrame>"),
                                              "<StartFrame>10</StartFrame>", "<EndFrame>100</EndFrame>"))
            << true
            << QStringList{"StartFrame reading error!", "Could not read sequence item, skiping current"};
        // An empty message list drops only the check for messages; the load must still succeed and
        // leave the file unchanged.
        QTest::newRow("values out of range")
            << file("range", ProjectFixtures::replaced(
                                 ProjectFixtures::replaced(good, "<Kelvin>5600.000000", "<Kelvin>99999"),
                                 "<GrainAmount>100", "<GrainAmount>-7"))
            << true << QStringList();
        QTest::newRow("unknown camera profile")
            << file("profile", ProjectFixtures::replaced(
                                   good, "<ProfileID>825250895",
                                   "<ProfileID>" + QByteArray::number(TestInstallation::UnknownProfile)))
            << true << QStringList{"profile is not installed on your system."};
        // A version that is not a number refuses the whole file, whereas a bad number inside a
        // clip, as in the next row, does not.
        QTest::newRow("wrong version")
            << file("version", ProjectFixtures::replaced(good, "<FileVersion>1.0", "<FileVersion>v2"))
            << false << unloadable + QStringList{"File Version reading error!"};
        QTest::newRow("non-numeric values")
            << file("numbers",
                    ProjectFixtures::replaced(good, "<EndFrame>100</EndFrame>", "<EndFrame>end</EndFrame>"))
            << true << QStringList{"End frame reading error!"};
        // 999999999999 does not fit a 32-bit integer, whose largest value is 2147483647, so the
        // count cannot be read and the file is refused.
        QTest::newRow("huge total-items")
            << file("total",
                    ProjectFixtures::replaced(good, "total-items=\"3\"", "total-items=\"999999999999\""))
            << false << unloadable + QStringList{"total items number reading error!"};
        // The largest count that still fits a signed 32-bit integer. Only three clips follow it
        // and the load succeeds, so the reader must not insist on finding the announced number.
        QTest::newRow("largest total-items")
            << file("largest",
                    ProjectFixtures::replaced(good, "total-items=\"3\"", "total-items=\"2147483647\""))
            << true << QStringList();
        QByteArray garbage(4096, '\0');
        // A fixed formula gives the same bytes on every run: byte 0 is 0, byte 1 is 7919 mod 251 =
        // 138, and no value exceeds 250.
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919) % 251);
        QTest::newRow("binary garbage")
            << file("garbage", garbage) << false << unloadable + QStringList{"Parser Error (line:"};
        // These three bytes are the UTF-8 byte order mark; a project that starts with it loads
        // like one without.
        QTest::newRow("byte order mark") << file("bom", "\xEF\xBB\xBF" + good) << true << QStringList();
        const QStringList unopenable{"Can't open selected file"};
        QTest::newRow("folder") << folder.path() << false << unopenable;
        // Opening a FIFO for reading blocks until something opens it for writing, so the loader
        // has to turn it away before that point or this row would hang.
        const QString fifo = folder.filePath(QStringLiteral("fifo.vlpf"));
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QTest::newRow("fifo") << fifo << false << unopenable;
        // Clips naming what is no regular file load; their lookups refuse the file instead of
        // blocking on it.
        QTest::newRow("clip is a fifo")
            << file("clipfifo", ProjectFixtures::replaced(
                                    ProjectFixtures::replaced(good, "<AssetPath>/clips/clip0.mov",
                                                              "<AssetPath>" + QFile::encodeName(fifo)),
                                    "<AssetUUID>", "<AssetUUID>0bad"))
            << true << QStringList{"Asset reading error!"};
        QTest::newRow("clip is a folder")
            << file("clipfolder",
                    ProjectFixtures::replaced(
                        ProjectFixtures::replaced(good, "<AssetPath>/clips/clip0.mov",
                                                  "<AssetPath>" + QFile::encodeName(folder.path())),
                        "<AssetUUID>", "<AssetUUID>0bad"))
            << true << QStringList{"Asset reading error!"};
        QTest::newRow("missing file") << folder.filePath(QStringLiteral("none.vlpf")) << false << unopenable;
        // The address is taken as a file path that cannot be opened, with the same message as a
        // missing file.
        QTest::newRow("url") << QStringLiteral("https://example.com/project.vlpf") << false << unopenable;
    }

    void malformedProjectFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, loaded);
        QFETCH(QStringList, messages);
        // For a folder, a FIFO or a missing path this is empty both before and after, so the
        // comparison at the end has force only for regular files.
        const QByteArray before = contentsOf(path);
        // No model attached: the clips read are dropped with their records.
        Controller controller;
        ProjectLoader loader(&controller);
        LogCapture log;
        QCOMPARE(loader.load(path), loaded);
        // Each entry needs to turn up at least once; further log lines do not fail the row.
        for (const QString& message : messages)
            QVERIFY2(log.count(message) >= 1, qPrintable(message));
        // A refused load gives exactly one of the two general messages: one for a file that cannot
        // be opened, the other for one that opens but cannot be read as a project.
        if (!loaded)
            QCOMPARE(log.count(QStringLiteral("Can't load selected file.")) +
                         log.count(QStringLiteral("Can't open selected file")),
                     1);
        QCOMPARE(contentsOf(path), before);
    }
};

// Supplies main() with the application object that timers and event processing rely on. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
