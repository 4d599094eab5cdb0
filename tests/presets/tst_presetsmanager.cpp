/*
 * Runs the preset store against real folders and checks what it keeps in memory and what it leaves
 * on disk. A store reads its folder when constructed, changes groups and presets in memory, and
 * writes them on writePresetsToDisk and again when destroyed. Several tests therefore put the
 * store in an inner block and look at the folder, or open a second store, after the block ends.
 * Each test works in a temporary folder of its own. Other tests cover id clashes, file names,
 * thumbnails, and export and import.
 */
#include "presets/PresetFolder.h"
#include "presets/PresetsManager.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/TestInstallation.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Lists plain files with the group extension, sorted by name so that whole lists can be compared.
// Other files and the thumbnails folder do not appear.
QStringList groupFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.vlpreset")}, QDir::Files, QDir::Name);
}

// Brings images to one pixel format, since QImage counts images of different formats as unequal.
QImage comparable(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// A group whose preset container is null gives an empty set; the group itself must not be null.
QSet<QUuid> uuidsOf(const PresetGroup* group)
{
    QSet<QUuid> uuids;
    if (group->getPresets()) {
        for (auto it = group->getPresets()->cbegin(); it != group->getPresets()->cend(); ++it)
            uuids.insert(it.key());
    }
    return uuids;
}

} // namespace

class TestPresetsManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }

    void init()
    {
        // Runs before each test function and each data row. Replacing the pointer deletes the
        // previous folder with its contents, so no files carry over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void examplePresetsLoadWithThumbnails()
    {
        DataRootGenerator generator(m_dir->filePath(QStringLiteral("data")));
        QVERIFY(generator.writeExamplePresets());
        PresetsManager store(generator.examplePresetsFolder());
        QCOMPARE(store.getGroups()->size(), 1);
        const PresetGroup* group = store.getGroup(1);
        QVERIFY(group);
        // Index 0 stands for the default image and has no preset; preset i uses image i. That is
        // why the counts are one less than the list and the loop starts at 1.
        const QList<QUuid> uuids = DataRootGenerator::exampleThumbnailUuids();
        QCOMPARE(group->getPresets()->size(), uuids.size() - 1);
        QCOMPARE(store.highestPresetNumber(), uuids.size() - 1);
        for (int i = 1; i < uuids.size(); ++i)
            QCOMPARE(comparable(store.getThumbnailForId(uuids.at(i).toByteArray())),
                     comparable(DataRootGenerator::thumbnailImage(i)));
        // Unknown ids show the default image.
        QCOMPARE(comparable(store.getThumbnailForId(QUuid::createUuid().toByteArray())),
                 comparable(DataRootGenerator::thumbnailImage(0)));
    }

    void idClashesAndFreeIds()
    {
        const QString folder = m_dir->path();
        // Two files claim id 1. In a case-sensitive order "B" would come before "a" and take the
        // id, so the checks below also pin that a.vlpreset goes first.
        QVERIFY(PresetFixtures::placeGroup(folder, "a.vlpreset", 1, "A", 1));
        QVERIFY(PresetFixtures::placeGroup(folder, "B.vlpreset", 1, "B", 1));
        QVERIFY(PresetFixtures::placeGroup(folder, "c.vlpreset", 0, "C", 0));
        PresetsManager store(folder);
        QCOMPARE(store.getGroup(1)->getName(), QStringLiteral("A"));
        QCOMPARE(store.getGroup(2)->getName(), QStringLiteral("B"));
        QCOMPARE(store.getGroup(0)->getName(), QStringLiteral("C"));
        // Taking B out frees id 2, which D gets; E gets 3. When B returns, its old id is in use,
        // so it moves on to 4.
        PresetGroup* taken = store.takeGroup(2);
        QCOMPARE(store.createNewGroup("D")->getId(), 2);
        QCOMPARE(store.createNewGroup("E")->getId(), 3);
        store.insertGroup(taken);
        QCOMPARE(taken->getId(), 4);
    }

    void groupFileNames_data()
    {
        // The id matters only for the empty name, where it becomes part of the file name.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("blanks") << 1 << "My Looks"
                                << "my_looks.vlpreset";
        // With no name to build on, the file is named after the id, here 5.
        QTest::newRow("empty") << 5 << ""
                               << "preset_group_5.vlpreset";
        QTest::newRow("slash") << 1 << "A/B"
                               << "a_b.vlpreset";
        // Eight reserved characters each become one underscore; the slash has its own row above.
        QTest::newRow("reserved") << 1 << "a\\b:c*d?e\"f<g>h|i"
                                  << "a_b_c_d_e_f_g_h_i.vlpreset";
        QTest::newRow("control") << 1 << "a\tb\nc"
                                 << "a_b_c.vlpreset";
        QTest::newRow("leading dot") << 1 << ".hidden"
                                     << "_hidden.vlpreset";
        // Just the leading dot is replaced: ".." becomes "_.", and the extension adds its own dot.
        QTest::newRow("dot dot") << 1 << ".."
                                 << "_..vlpreset";
    }

    void groupFileNames()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(PresetFolder::groupFileName(id, name), file);
    }

    void everyGroupSurvivesASaveAndReload()
    {
        const QString folder = m_dir->path();
        {
            PresetsManager store(folder);
            // Ids count from 0, so the empty name, fourth in the list, gets id 3 and the file
            // preset_group_3. "My Looks" and "my looks" both give my_looks, and one of them takes
            // the suffix _1.
            for (const char* name : {"My Looks", "my looks", ".hidden", "", "A/B"})
                store.createPreset(nullptr, store.createNewGroup(name)->getId());
            store.writePresetsToDisk();
            QCOMPARE(groupFilesIn(folder),
                     QStringList({"_hidden.vlpreset", "a_b.vlpreset", "my_looks.vlpreset",
                                  "my_looks_1.vlpreset", "preset_group_3.vlpreset"}));
        }
        // The first store is gone by now, so this one knows only what the files say. Names come
        // back exactly, although file names had changed case and characters.
        PresetsManager store(folder);
        QCOMPARE(store.getGroups()->size(), 5);
        QStringList names;
        for (const PresetGroup* group : *store.getGroups())
            names.append(group->getName());
        names.sort();
        QCOMPARE(names, QStringList({"", ".hidden", "A/B", "My Looks", "my looks"}));
        // Five groups with one preset each reach number 5, so preset numbers run through the whole
        // store instead of starting again in each group.
        QCOMPARE(store.highestPresetNumber(), 5);
    }

    void failedGroupKeepsItsFile()
    {
        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "good.vlpreset", 0, "Good", 1));
        QVERIFY(PresetFixtures::placeGroup(folder, "bad.vlpreset", 1, "Bad", 2));
        QVERIFY(PresetFixtures::placeGroup(folder, "gone.vlpreset", 2, "Gone", 1));
        const QByteArray badBefore = PresetFixtures::readFile(folder + "/bad.vlpreset");
        {
            PresetsManager store(folder);
            // takeGroup passes ownership to the caller, hence the delete. The group's file stays
            // on disk until a save succeeds.
            delete store.takeGroup(2);
            Preset* preset = *store.getGroup(1)->getPresets()->begin();
            // A profile that is not installed makes writing this group fail.
            preset->getSettings()->setSourceType(TestInstallation::UnknownProfile);
            LogCapture log;
            store.writePresetsToDisk();
            QCOMPARE(log.count("Something wen't wrong when trying to save presets files."), 1);
            // Nothing is removed while a group could not be written.
            QCOMPARE(groupFilesIn(folder), QStringList({"bad.vlpreset", "gone.vlpreset", "good.vlpreset"}));
            QCOMPARE(PresetFixtures::readFile(folder + "/bad.vlpreset"), badBefore);
            // With the profile valid again the save succeeds, and the clean-up held back before
            // now removes gone.vlpreset.
            preset->getSettings()->setSourceType(TestInstallation::InstalledProfile);
            store.writePresetsToDisk();
            QCOMPARE(groupFilesIn(folder), QStringList({"bad.vlpreset", "good.vlpreset"}));
            // A rename writes the group under its new file name and removes the old file.
            store.renamePresetGroup(0, "Better");
            store.writePresetsToDisk();
            QCOMPARE(groupFilesIn(folder), QStringList({"bad.vlpreset", "better.vlpreset"}));
            // No explicit save follows; the destructor has to remove bad.vlpreset.
            delete store.takeGroup(1);
        }
        // The store writes itself when it goes.
        QCOMPARE(groupFilesIn(folder), QStringList({"better.vlpreset"}));
    }

    void unreadableFilesAreLeftAlone()
    {
        const QString folder = m_dir->path();
        QVERIFY(PresetFixtures::placeGroup(folder, "good.vlpreset", 0, "Good", 1));
        std::unique_ptr<PresetGroup> broken(PresetFixtures::newGroup(1, "Broken", 2));
        // Cutting the document at 300 bytes leaves XML that ends too early to be read.
        const QByteArray truncated = PresetFixtures::documentOf(broken.get()).left(300);
        QVERIFY(PresetFixtures::writeFile(folder + "/broken.vlpreset", truncated));
        QByteArray later;
        {
            // Declared before the store, because the message comes from the store's constructor.
            LogCapture log;
            PresetsManager store(folder);
            QCOMPARE(log.count("Can't read presets file"), 1);
            QCOMPARE(store.getGroups()->size(), 1);
            // A new group whose name gives the unread file's name must not overwrite it.
            store.createNewGroup("Broken");
            store.renamePresetGroup(0, "Renamed");
            // Placed while the store runs, so never read by it: neighbours of its files.
            QVERIFY(PresetFixtures::placeGroup(folder, "later.vlpreset", 5, "Later", 1));
            later = PresetFixtures::readFile(folder + "/later.vlpreset");
            QVERIFY(PresetFixtures::writeFile(folder + "/notes.txt", "the user's own"));
            // The new group has no presets and is written all the same; with broken.vlpreset
            // occupied, it goes to broken_1.vlpreset.
            store.writePresetsToDisk();
        }
        // Only the renamed group's old file, which the store read, is gone.
        QCOMPARE(groupFilesIn(folder),
                 QStringList({"broken.vlpreset", "broken_1.vlpreset", "later.vlpreset", "renamed.vlpreset"}));
        QCOMPARE(PresetFixtures::readFile(folder + "/broken.vlpreset"), truncated);
        QCOMPARE(PresetFixtures::readFile(folder + "/later.vlpreset"), later);
        QCOMPARE(PresetFixtures::readFile(folder + "/notes.txt"), QByteArray("the user's own"));
    }

    void thumbnailsFanOutAndFlip()
    {
        PresetsManager store(m_dir->path());
        const int group = store.createNewGroup("T")->getId();
        // Removing the preset yields a copy whose UUID can be changed. Restoring that copy gives a
        // preset with a known UUID, so the path below can be written out.
        std::optional<PresetCopy> made = store.removePreset(store.createPreset(nullptr, group)->getId());
        const QUuid uuid(QStringLiteral("{0a1b2c3d-0000-4000-8000-000000000001}"));
        made->preset.setUuid(uuid);
        QVERIFY(store.restorePreset(*made));
        // Looked up again, since the store now holds a preset made from the copy.
        const Preset* preset = store.getPresetForId(uuid.toByteArray());
        QVERIFY(preset);
        // The first three hex digits, 0, a and 1, name the nested folders, and the file name is
        // the UUID in upper case without braces. A null UUID gives the folder 0/0/0.
        QCOMPARE(store.getThumbnailPath(&uuid, true),
                 m_dir->path() + "/thumbnails/0/a/1/0A1B2C3D-0000-4000-8000-000000000001.vlthumb");
        QCOMPARE(store.getThumbnailPath(nullptr, false), m_dir->path() + "/thumbnails/0/0/0/");
        const QImage picture = PresetFixtures::picture(3);
        // The last argument asks for a vertical flip. Both the file and the image the store
        // returns must show it.
        store.setNewThumbnailForId(&picture, preset->getId(), true);
        QImage onDisk;
        // The format is named because the extension .vlthumb does not tell it.
        QVERIFY(onDisk.load(store.getThumbnailPath(&uuid, true), "TIFF"));
        QCOMPARE(comparable(onDisk), picture.mirrored(false, true));
        QCOMPARE(comparable(store.getThumbnailForId(preset->getId())), picture.mirrored(false, true));
        // No preset has this id: nothing is written.
        const QUuid stranger = QUuid::createUuid();
        store.setNewThumbnailForId(&picture, stranger.toByteArray(), false);
        QVERIFY(!QFile::exists(store.getThumbnailPath(&stranger, true)));
    }

    void restoreIntoMissingGroupIsRefused()
    {
        PresetsManager store(m_dir->path());
        const int group = store.createNewGroup("R")->getId();
        // A copy of the id, needed after the preset has been removed.
        const QByteArray id = store.createPreset(nullptr, group)->getId();
        std::optional<PresetCopy> removed = store.removePreset(id);
        QVERIFY(removed);
        // The id is no longer known, so a second removal returns an empty optional.
        QVERIFY(!store.removePreset(id));
        // No group has id 42. The refusal leaves the copy usable: with the right group it goes
        // back in and keeps number 1.
        removed->groupId = 42;
        QVERIFY(!store.restorePreset(*removed));
        removed->groupId = group;
        QVERIFY(store.restorePreset(*removed));
        QCOMPARE(store.getPresetForId(id)->getNumber(), 1);
    }

    void exportAndImportWithThumbnails()
    {
        const QString exported = m_dir->filePath("out.vlpresets");
        QHash<QByteArray, QImage> pictures;
        {
            PresetsManager store(m_dir->filePath("first"));
            const int group = store.createNewGroup("Shared")->getId();
            // Seeds 10 to 12 give three different pictures, so a mix-up between presets would be
            // noticed.
            for (int i = 0; i < 3; ++i) {
                const QByteArray id = store.createPreset(nullptr, group)->getId();
                pictures.insert(id, PresetFixtures::picture(10 + i));
                store.setNewThumbnailForId(&pictures[id], id, false);
            }
            QVERIFY(store.exportPresetGroup(group, exported));
            LogCapture log;
            // No group has this id, so the export is refused. The file from the export before it
            // must stay intact, as it is imported below.
            QVERIFY(!store.exportPresetGroup(group + 1, exported));
            QCOMPARE(log.count("Something wen't wrong when trying to get preset group to export."), 1);
        }
        // A different folder, so presets and images can come only from the exported file.
        PresetsManager store(m_dir->filePath("second"));
        const int first = store.importPresetGroup(exported);
        QVERIFY(first >= 0);
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
            QVERIFY(store.getPresetForId(it.key()));
            QCOMPARE(comparable(store.getThumbnailForId(it.key())), it.value());
            // Imported images must reach the disk as well as the store's memory.
            QImage onDisk;
            const QUuid uuid(it.key());
            QVERIFY(onDisk.load(store.getThumbnailPath(&uuid, true), "TIFF"));
            QCOMPARE(comparable(onDisk), it.value());
        }
        // The same file again: a group of its own whose presets take new UUIDs and the images.
        LogCapture log;
        const int second = store.importPresetGroup(exported);
        // Ids start at 0 and a failed import returns -1, so the sign tells them apart.
        QVERIFY(second >= 0 && second != first);
        QCOMPARE(log.count("is already in the store; it takes the new UUID"), 3);
        const QSet<QUuid> firstUuids = uuidsOf(store.getGroup(first));
        const QSet<QUuid> secondUuids = uuidsOf(store.getGroup(second));
        QCOMPARE(secondUuids.size(), 3);
        QVERIFY(!firstUuids.intersects(secondUuids));
        // Which preset received which new UUID is unknown here, so images are matched as a pool.
        // Each match is taken out, so a repeated image would fail and an empty list means each was
        // found once.
        QList<QImage> expected = pictures.values();
        for (const QUuid& uuid : secondUuids) {
            const QImage image = comparable(store.getThumbnailForId(uuid.toByteArray()));
            QVERIFY(expected.contains(image));
            expected.removeOne(image);
        }
        QVERIFY(expected.isEmpty());
        QCOMPARE(store.importPresetGroup(m_dir->filePath("missing.vlpresets")), -1);
    }

private:
    // Stores write when destroyed, so the folder has to outlive them: they are locals of a test,
    // while this is replaced only by the next init().
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A core application is enough, as images are handled without a window.
QTEST_GUILESS_MAIN(TestPresetsManager)
#include "tst_presetsmanager.moc"
