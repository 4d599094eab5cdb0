// Project files on bad days: a full disk, a damaged clip count, frame numbers out of the clip and
// camera profile ids above 2^31.
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ProjectFileReader.h"
#include "model/ProjectLoader.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestInstallation.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

namespace {

QByteArray threeClipProject(const ShotListClips& clips)
{
    const QList<SequenceItem*> items{clips.newClip(0), clips.newClip(1), clips.newClip(2)};
    const QByteArray bytes = ProjectFixtures::projectOf(items);
    ProjectFixtures::deleteClips(items);
    return bytes;
}

} // namespace

class TestProjectSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // The whole document sits in the write buffer; on a full disk the save fails, says so
    // naming the file, and the project on disk stays as it was.
    void fullDiskKeepsTheProject()
    {
        FullDisk disk(QStringLiteral("projects"), 1 << 20);
        const QString path = disk.path() + QStringLiteral("/project.vlpf");
        const ShotListClips clips;
        Model model;
        for (int i = 0; i < 3; ++i)
            model.runCommands(clips.addRecord(i));
        QSignalSpy saved(&model, &Model::finishSaving);
        model.runCommands(new BaseTask(BaseTask::SaveProject, path));
        QCOMPARE(saved.takeFirst().first().toBool(), true);
        const QByteArray before = TestFiles::contents(path);
        QVERIFY(before.size() > 1000);

        model.runCommands(new BaseTask(BaseTask::ExposureAboutToChange));
        QVERIFY(disk.fill());
        LogCapture log;
        model.runCommands(new BaseTask(BaseTask::SaveProject, path));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.takeFirst().first().toBool(), false);
        QCOMPARE(log.count(QStringLiteral("The project could not be saved to ") + path), 1);
        disk.release();
        QCOMPARE(TestFiles::contents(path), before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"project.vlpf"});
        // With room again the next save goes through.
        model.runCommands(new BaseTask(BaseTask::SaveProject, path));
        QCOMPARE(saved.takeFirst().first().toBool(), true);
    }

    // A count that disagrees with the clips listed is damage: every clip is read, and the user
    // is told the file is damaged.
    void damagedClipCount_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("minus one") << QByteArray("-1");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("one less") << QByteArray("2");
        QTest::newRow("one more") << QByteArray("4");
        QTest::newRow("largest") << QByteArray("2147483647");
    }
    void damagedClipCount()
    {
        QFETCH(QByteArray, count);
        const ShotListClips clips;
        QByteArray document = ProjectFixtures::replaced(threeClipProject(clips), "total-items=\"3\"",
                                                        "total-items=\"" + count + "\"");
        {
            QBuffer buffer(&document);
            buffer.open(QIODevice::ReadOnly);
            ProjectFileReader reader;
            QVERIFY(reader.read(&buffer));
            QCOMPARE(reader.items().size(), 3);
            QCOMPARE(reader.declaredItems(), count.toInt());
            QCOMPARE(reader.listedItems(), 3);
        }
        const QString path =
            TestEnvironment::scratchFolder(QStringLiteral("damaged")) + QStringLiteral("/count.vlpf");
        QVERIFY(TestFiles::write(path, document));
        Controller controller;
        ProjectLoader loader(&controller);
        LogCapture log;
        QVERIFY(loader.load(path));
        QCOMPARE(log.count(QStringLiteral("The project file %1 is damaged: it counts %2 clips and lists 3")
                               .arg(path, QString::fromLatin1(count))),
                 1);
    }

    // A path with a character that XML cannot hold, written by an older program or by hand,
    // costs only its own clip, and the user is told which one.
    void unholdablePathLeavesOneClipOut()
    {
        const ShotListClips clips;
        const QByteArray document =
            ProjectFixtures::replaced(threeClipProject(clips), "</AssetPath>", "\xEF\xBF\xBE</AssetPath>", 1);
        const QString path =
            TestEnvironment::scratchFolder(QStringLiteral("damaged")) + QStringLiteral("/path.vlpf");
        QVERIFY(TestFiles::write(path, document));
        Controller controller;
        ProjectLoader loader(&controller);
        LogCapture log;
        QVERIFY(loader.load(path));
        const QString named =
            QStringLiteral(
                "The project file %1 lists clips whose paths a project file cannot hold. They were "
                "left out:\n%2")
                .arg(path, clips.asset(1)->path + QChar(QChar::ReplacementCharacter));
        QCOMPARE(log.count(named), 1);
        QCOMPARE(log.count(QStringLiteral("Can't load selected file.")), 0);
    }

    // Out-of-range frame numbers are brought within the clip when a loaded clip reaches the
    // Model, with a warning.
    void loadedTrimsAreClamped_data()
    {
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<uint>("clampedStart");
        QTest::addColumn<uint>("clampedEnd");
        QTest::newRow("end beyond the clip") << 0u << 4294967295u << 0u << 100u;
        QTest::newRow("start beyond the end") << 4000000000u << 2u << 1u << 2u;
        QTest::newRow("within") << 10u << 60u << 10u << 60u;
    }
    void loadedTrimsAreClamped()
    {
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(uint, clampedStart);
        QFETCH(uint, clampedEnd);
        const ShotListClips clips;
        Model model;
        SequenceItem* item = clips.newClip(0);
        item->setStartingPoint(start);
        item->setEndingPoint(end);
        LogCapture log;
        model.runCommands(new BaseTask(BaseTask::AddSequenceItem, BaseTask::OwnedSequenceItem(item)));
        QCOMPARE(model.shotList().size(), 1);
        QCOMPARE(model.shotList().first()->getStartingPoint(), clampedStart);
        QCOMPARE(model.shotList().first()->getEndingPoint(), clampedEnd);
        QCOMPARE(model.shotList().first()->frameCount(), int(clampedEnd - clampedStart));
        QCOMPARE(log.count(QStringLiteral("out of the clip's 100 frames")),
                 start == clampedStart && end == clampedEnd ? 0 : 1);
    }

    // An id whose fourth byte is high is written as a number above 2^31 and read back as one.
    void highProfileIdsReadBack()
    {
        const ShotListClips clips;
        QByteArray document = ProjectFixtures::replaced(
            threeClipProject(clips), "<ProfileID>" + QByteArray::number(ClipSettings().getSourceType()) + "<",
            "<ProfileID>3274722636<");
        QBuffer buffer(&document);
        buffer.open(QIODevice::ReadOnly);
        ProjectFileReader reader;
        QVERIFY(reader.read(&buffer));
        QCOMPARE(reader.items().size(), 3);
        QCOMPARE(reader.items().first()->getSettings()->getSourceType(), 3274722636u);
    }
};

QTEST_MAIN(TestProjectSafety)
#include "tst_projectsafety.moc"
