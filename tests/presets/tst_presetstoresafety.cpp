// The preset store on bad days: a full disk, names too long for a file name, a write killed
// half-way, huge or foreign thumbnails, and things that are not files where files belong.
#include "presets/PresetFolder.h"
#include "presets/PresetsFileReader.h"
#include "presets/PresetsFileWriter.h"
#include "presets/PresetsManager.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/SyscallTraps.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestInstallation.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

QStringList groupFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.vlpreset")}, QDir::Files, QDir::Name);
}

QStringList groupNames(const PresetsManager& store)
{
    QStringList names;
    for (const PresetGroup* group : *store.getGroups())
        names.append(group->getName());
    names.sort();
    return names;
}

// An exported group of one preset whose thumbnail holds the bytes of a picture file.
QByteArray exportWithPicture(const PresetGroup* group, const QByteArray& pictureFile)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << qint32(1);
    data.append(pictureFile);
    const QByteArray uuid = group->getPresets()->begin().value()->getId();
    QByteArray document = PresetFixtures::documentOf(group);
    document.replace("</PresetGroup>", "<Thumbnails total-items=\"1\"><Thumbnail><ThumbnailUUID>" + uuid +
                                           "</ThumbnailUUID><ThumbnailDATA>" + data.toBase64() +
                                           "</ThumbnailDATA></Thumbnail></Thumbnails></PresetGroup>");
    return document;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF));
    }
    return image;
}

} // namespace

class TestPresetStoreSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // A normal exit on a full disk must leave every group file as it was.
    void fullDiskKeepsEveryGroup()
    {
        FullDisk disk(QStringLiteral("presets"), 1 << 20);
        const QString folder = disk.path();
        QVERIFY(PresetFixtures::placeGroup(folder, "examples.vlpreset", 1, "Examples", 7));
        QVERIFY(PresetFixtures::placeGroup(folder, "mine.vlpreset", 2, "Mine", 2));
        const QByteArray examples = PresetFixtures::readFile(folder + "/examples.vlpreset");
        const QByteArray mine = PresetFixtures::readFile(folder + "/mine.vlpreset");
        {
            PresetsManager store(folder);
            store.renamePreset((*store.getGroup(2)->getPresets()->begin())->getId(),
                               QStringLiteral("Changed"));
            delete store.takeGroup(1);
            QVERIFY(disk.fill());
        }
        disk.release();
        QCOMPARE(groupFilesIn(folder), QStringList({"examples.vlpreset", "mine.vlpreset"}));
        QCOMPARE(PresetFixtures::readFile(folder + "/examples.vlpreset"), examples);
        QCOMPARE(PresetFixtures::readFile(folder + "/mine.vlpreset"), mine);
        PresetsManager store(folder);
        QCOMPARE(groupNames(store), QStringList({"Examples", "Mine"}));
        QCOMPARE(store.getGroup(1)->getPresets()->size(), 7);
    }

    // At start the store removes only the temporaries of group files that killed writes of
    // ours left, nothing else of the folder's: the user's copies, links and look-alike names stay.
    void startUpRemovesOnlyOurTemporaries()
    {
        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "mine.vlpreset", 1, "Mine", 2));
        QCOMPARE(SyscallTraps::run({SyscallTraps::Trap::KillAtRename},
                                   [&] {
                                       PresetsManager store(folder);
                                       store.renamePreset(
                                           (*store.getGroup(1)->getPresets()->begin())->getId(),
                                           QStringLiteral("Changed"));
                                       store.writePresetsToDisk();
                                       return true;
                                   }),
                 SyscallTraps::Outcome::KilledByTrap);
        QStringList stale = TestFiles::entries(folder);
        stale.removeOne("mine.vlpreset");
        QCOMPARE(stale.size(), 1);
        QVERIFY(stale.first().startsWith("mine.vlpreset.velora-save-"));
        const QStringList kept{"mine.vlpreset.Backup", "mine.vlpreset.123456", "mine.vlpreset.Ab12Cd",
                               "mine.vlpreset.velora-save-" + QString::number(::getppid()) + "-Ab12Cd"};
        for (const QString& name : kept)
            QVERIFY(TestFiles::write(folder + "/" + name, "the user's"));
        const QTemporaryDir elsewhere;
        QVERIFY(PresetFixtures::placeGroup(elsewhere.path(), "elsewhere.vlpreset", 5, "Elsewhere", 1));
        QVERIFY(QFile::link(elsewhere.filePath("elsewhere.vlpreset"), folder + "/linked.vlpreset"));
        {
            PresetsManager store(folder);
            QCOMPARE(groupNames(store), QStringList({"Mine"}));
        }
        QStringList expected = kept + QStringList{"linked.vlpreset", "mine.vlpreset"};
        expected.sort();
        QStringList left = TestFiles::entries(folder);
        left.removeAll("thumbnails");
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(QFileInfo(folder + "/linked.vlpreset").isSymLink());
        for (const QString& name : kept)
            QCOMPARE(TestFiles::contents(folder + "/" + name), QByteArray("the user's"));
    }

    // A group file or a thumbnail that cannot be written is said, with the file and the system's
    // reason; the preset and its picture stay in memory, the next write puts them on disk, an
    // unchanged store is no failure, and the last write of a closing store says what is lost.
    void unwritableStoreIsSaid_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << false << QString::fromLocal8Bit(strerror(ENOSPC));
        QTest::newRow("read-only") << true << QString::fromLocal8Bit(strerror(EROFS));
    }
    void unwritableStoreIsSaid()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        FullDisk disk(QStringLiteral("unwritable-") + QTest::currentDataTag(), 4 << 20);
        if (!disk.isMounted())
            QSKIP("no tmpfs to fill or make read-only (not root?)");
        const QString folder = disk.path();
        QVERIFY(PresetFixtures::placeGroup(folder, "looks.vlpreset", 1, "Looks", 1));
        const QByteArray before = PresetFixtures::readFile(folder + "/looks.vlpreset");
        auto store = std::make_unique<PresetsManager>(folder);
        auto makeUnwritable = [&] { QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill()); };
        auto makeWritable = [&] {
            if (readOnly)
                QVERIFY(disk.setReadOnly(false));
            else
                disk.release();
        };
        makeUnwritable();
        const QByteArray id = store->createPreset(nullptr, 1)->getId();
        const QUuid uuid(id);
        const QString thumbnail = store->getThumbnailPath(&uuid, true);
        const QString groupFile = folder + "/looks.vlpreset";
        const QImage picture = PresetFixtures::picture(4);
        {
            LogCapture log;
            store->writePresetsToDisk();
            store->setNewThumbnailForId(&picture, id, false);
            const QStringList said = log.messages().filter("could not be saved");
            QCOMPARE(said.size(), 2);
            QVERIFY2(said[0].contains(groupFile + ": " + reason), qPrintable(said[0]));
            QVERIFY2(said[1].contains(thumbnail + ": " + reason), qPrintable(said[1]));
        }
        QCOMPARE(PresetFixtures::readFile(groupFile), before);
        QVERIFY(store->getPresetForId(id));
        QCOMPARE(store->getThumbnailForId(id), PresetsFileReader::fitThumbnail(picture));

        makeWritable();
        {
            LogCapture log;
            store->writePresetsToDisk();
            QCOMPARE(log.messages().filter("could not be saved").size(), 0);
        }
        QVERIFY(PresetFixtures::readFile(groupFile).contains(id));
        QImage onDisk;
        QVERIFY(onDisk.load(thumbnail, "TIFF"));
        QCOMPARE(onDisk.convertToFormat(QImage::Format_ARGB32),
                 PresetsFileReader::fitThumbnail(picture).convertToFormat(QImage::Format_ARGB32));

        // What is on disk already costs nothing to keep: unchanged, nothing is said.
        makeUnwritable();
        {
            LogCapture log;
            store->writePresetsToDisk();
            QCOMPARE(log.messages().filter("could not be saved").size(), 0);
        }
        store->renamePreset(id, QStringLiteral("Renamed"));
        {
            LogCapture log;
            store.reset();
            const QStringList said = log.messages().filter("could not be saved as Velora closes");
            QCOMPARE(said.size(), 1);
            QVERIFY2(said[0].contains(groupFile + ": " + reason), qPrintable(said[0]));
        }
        makeWritable();
        QVERIFY(!PresetFixtures::readFile(groupFile).contains("Renamed"));
    }

    // A group read back in another run, whose hash holds its presets in another order, writes
    // the same bytes when unchanged: a read-only presets folder is no failure at that run's exit.
    void unchangedGroupOfAnotherRun()
    {
        FullDisk disk(QStringLiteral("another-run"), 4 << 20);
        if (!disk.isMounted())
            QSKIP("no tmpfs to make read-only (not root?)");
        const QString groupFile = disk.path() + "/looks.vlpreset";
        QVERIFY(PresetFixtures::placeGroup(disk.path(), "looks.vlpreset", 1, "Looks", 12));
        {
            PresetsManager store(disk.path());
            store.renamePreset((*store.getGroup(1)->getPresets()->begin())->getId(),
                               QStringLiteral("Changed"));
        }
        const QByteArray written = PresetFixtures::readFile(groupFile);
        qSetGlobalQHashSeed(12345);
        QVERIFY(disk.setReadOnly(true));
        {
            LogCapture log;
            {
                PresetsManager store(disk.path());
            }
            QCOMPARE(log.messages().filter("could not be saved").size(), 0);
        }
        qSetGlobalQHashSeed(-1);
        QVERIFY(disk.setReadOnly(false));
        QCOMPARE(PresetFixtures::readFile(groupFile), written);
    }

    void longNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("300 letters") << QString(300, QLatin1Char('n'));
        QTest::newRow("300 two-byte letters") << QString(300, QChar(0x00E9));
        QString emoji;
        for (int i = 0; i < 100; ++i)
            emoji += QString::fromUcs4(U"\U0001F3AC");
        QTest::newRow("100 four-byte characters") << emoji;
        // Cut in a time that does not grow with the square of the name.
        QTest::newRow("a million letters") << QString(1000000, QChar(0x00E9));
    }
    void longNames()
    {
        QFETCH(QString, name);
        const QString fileName = PresetFolder::groupFileName(7, name);
        // Room for the temporary suffix of the save as well.
        QVERIFY2(fileName.toUtf8().size() + 7 <= 255, qPrintable(QString::number(fileName.toUtf8().size())));
        QVERIFY(fileName.endsWith(QStringLiteral("_7.vlpreset")));
        QVERIFY(!fileName.contains(QChar(0xFFFD)));
        QVERIFY(PresetFolder::groupFileName(8, name) != fileName);

        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "gone.vlpreset", 3, "Gone", 1));
        {
            PresetsManager store(folder);
            delete store.takeGroup(3);
            store.createPreset(nullptr, store.createNewGroup(name)->getId());
            store.createPreset(nullptr, store.createNewGroup(name)->getId());
        }
        // Both long-named groups are written, and the deleted group's file goes.
        QCOMPARE(groupFilesIn(folder).size(), 2);
        PresetsManager store(folder);
        QCOMPARE(groupNames(store), QStringList({name, name}));
    }

    // Files of one group left side by side by a write stopped half-way: one group, from the newest.
    void oneGroupFromOldAndNewFiles()
    {
        const QString folder = m_dir->path();
        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(4, "Old name", 3));
        QVERIFY(PresetFixtures::writeFile(folder + "/old_name.vlpreset",
                                          PresetFixtures::documentOf(group.get())));
        group->setName(QStringLiteral("New name"));
        QVERIFY(PresetFixtures::writeFile(folder + "/new_name.vlpreset",
                                          PresetFixtures::documentOf(group.get())));
        QFile old(folder + "/old_name.vlpreset");
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(
            old.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        old.close();
        // Another group under the same id with presets of its own is another group.
        QVERIFY(PresetFixtures::placeGroup(folder, "other.vlpreset", 4, "Other", 2));
        {
            PresetsManager store(folder);
            QCOMPARE(groupNames(store), QStringList({"New name", "Other"}));
        }
        QCOMPARE(groupFilesIn(folder), QStringList({"new_name.vlpreset", "other.vlpreset"}));
    }

    // The store's write at exit killed at random moments: the next start has every group once.
    void killedWritesNeverDoubleGroups()
    {
        const QString folder = m_dir->path();
        constexpr int Groups = 11;
        for (int i = 0; i < Groups; ++i)
            QVERIFY(PresetFixtures::placeGroup(folder, QStringLiteral("g%1_round_0.vlpreset").arg(i), i,
                                               QStringLiteral("G%1 round 0").arg(i), 3));
        // One write's length on this machine, so the kills land inside writes.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(runRenamingWrite(folder, 1, -1));
        const qint64 writeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
        int doubled = 0;
        for (int round = 2; round < 42; ++round) {
            runRenamingWrite(folder, round, qint64(QRandomGenerator::global()->bounded(quint32(writeUs))));
            PresetsManager store(folder);
            if (store.getGroups()->size() != Groups)
                ++doubled;
            QSet<int> ids;
            for (const PresetGroup* group : *store.getGroups())
                ids.insert(group->getName().section(QLatin1Char(' '), 0, 0).mid(1).toInt());
            QCOMPARE(ids.size(), Groups);
            // The store below writes again as it goes, so the next round starts from one set.
        }
        QCOMPARE(doubled, 0);
    }

    void largeImportedThumbnailsAreScaled()
    {
        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(1, "Big", 1));
        const QString path = m_dir->filePath("big.vlpresets");
        QVERIFY(PresetFixtures::writeFile(
            path, exportWithPicture(group.get(), TestFiles::encoded(noise(2048, 2048), "png"))));
        PresetsManager store(m_dir->filePath("store"));
        QVERIFY(store.importPresetGroup(path) >= 0);
        const QByteArray id = group->getPresets()->begin().value()->getId();
        QCOMPARE(store.getThumbnailForId(id).size(), QSize(256, 256));
        const QUuid uuid(id);
        const QString file = store.getThumbnailPath(&uuid, true);
        QImage onDisk;
        QVERIFY(onDisk.load(file, "TIFF"));
        QCOMPARE(onDisk.size(), QSize(256, 256));
        // Compressed: well below the 256 KB of its pixels for a picture of few colours.
        QImage flat(512, 256, QImage::Format_RGB32);
        flat.fill(Qt::black);
        store.setNewThumbnailForId(&flat, id, false);
        QVERIFY2(QFileInfo(file).size() < 64 * 1024, qPrintable(QString::number(QFileInfo(file).size())));
    }

    void foreignThumbnailDataIsNotDecoded_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<bool>("imports");
        QTest::newRow("png") << TestFiles::encoded(noise(64, 32), "png") << true;
        QTest::newRow("icon") << TestFiles::encoded(noise(64, 32), "ico") << false;
        QTest::newRow("bmp") << TestFiles::encoded(noise(64, 32), "bmp") << false;
        QTest::newRow("png too large")
            << TestFiles::encoded(QImage(4097, 1, QImage::Format_Mono), "png") << false;
    }
    void foreignThumbnailDataIsNotDecoded()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, imports);
        QVERIFY(!picture.isEmpty());
        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(1, "Foreign", 1));
        const QByteArray document = exportWithPicture(group.get(), picture);
        QBuffer buffer;
        buffer.setData(document);
        buffer.open(QIODevice::ReadOnly);
        PresetsFileReader reader;
        QCOMPARE(reader.read(&buffer), imports);
    }

    // Thumbnails an older run stored: a large one is scaled and written again small; one too
    // large to decode is never decoded and the default picture stands in.
    void storedThumbnailsAreBounded()
    {
        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "a.vlpreset", 1, "A", 2));
        QByteArray big;
        QByteArray huge;
        {
            PresetsManager store(folder);
            const QList<QUuid> uuids = store.getGroup(1)->getPresets()->keys();
            for (int i = 0; i < 2; ++i) {
                const QString file = store.getThumbnailPath(&uuids[i], true);
                QDir().mkpath(QFileInfo(file).absolutePath());
                QVERIFY(QImageWriter(file, "tiff")
                            .write(i == 0 ? noise(1024, 1024) : QImage(4097, 8, QImage::Format_RGB32)));
                (i == 0 ? big : huge) = uuids[i].toByteArray();
            }
        }
        PresetsManager store(folder);
        QCOMPARE(store.getThumbnailForId(big).size(), QSize(256, 256));
        const QUuid bigUuid(big);
        QImage onDisk;
        QVERIFY(onDisk.load(store.getThumbnailPath(&bigUuid, true), "TIFF"));
        QCOMPARE(onDisk.size(), QSize(256, 256));
        QVERIFY(store.getThumbnailForId(huge).isNull());
    }

    // A FIFO, folder or dangling link in place of a thumbnail is a missing thumbnail: the store
    // loads at once with the default picture.
    void specialFilesAsThumbnails()
    {
        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "a.vlpreset", 1, "A", 3));
        QStringList files;
        QList<QUuid> uuids;
        {
            PresetsManager store(folder);
            uuids = store.getGroup(1)->getPresets()->keys();
            for (const QUuid& uuid : qAsConst(uuids))
                files << store.getThumbnailPath(&uuid, true);
        }
        for (const QString& file : qAsConst(files))
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(::mkfifo(QFile::encodeName(files[0]).constData(), 0644) == 0);
        QVERIFY(QDir().mkpath(files[1]));
        QVERIFY(QFile::link(folder + "/nowhere", files[2]));
        PresetsManager store(folder);
        QCOMPARE(store.getGroup(1)->getPresets()->size(), 3);
        // No default picture in this folder either: every preset shows none.
        for (const QUuid& uuid : qAsConst(uuids))
            QVERIFY(store.getThumbnailForId(uuid.toByteArray()).isNull());
    }

private:
    // In a child process: loads the store, renames every group for the round and lets the store
    // write itself as it goes; killed after killAfterUs (never when negative). True when the
    // child ended by itself.
    static bool runRenamingWrite(const QString& folder, int round, qint64 killAfterUs)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            {
                PresetsManager store(folder);
                for (PresetGroup* group : *store.getGroups())
                    store.renamePresetGroup(group->getId(), group->getName().section(QLatin1Char(' '), 0, 0) +
                                                                QStringLiteral(" round %1").arg(round));
            }
            ::_exit(0);
        }
        if (killAfterUs >= 0) {
            ::usleep(useconds_t(killAfterUs));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPresetStoreSafety)
#include "tst_presetstoresafety.moc"
