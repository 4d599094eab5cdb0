// Writes that must never leave a damaged file, and readers of outside pictures and settings
// that must never be held up: on a real, full file system (a small tmpfs).
#include "records/BoundedImageReader.h"
#include "records/CheckedSaveFile.h"
#include "records/SequenceItem.h"
#include "records/UserSettings.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include <sys/stat.h>

using namespace Velora;
using namespace Velora::Test;

class TestFileSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullDiskLeavesTheOldFile_data()
    {
        QTest::addColumn<int>("bytes");
        // Below Qt's write buffer the whole file is written while commit() closes it.
        QTest::newRow("small file") << 6000;
        QTest::newRow("file beyond the write buffer") << 100000;
    }
    void fullDiskLeavesTheOldFile()
    {
        QFETCH(int, bytes);
        FullDisk disk(QStringLiteral("full-%1").arg(bytes), 512 * 1024);
        const QString path = disk.path() + QStringLiteral("/project.vlpf");
        const QByteArray old(6000, 'o');
        QVERIFY(TestFiles::write(path, old));
        QVERIFY(disk.fill());

        CheckedSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'n'));
        QVERIFY(!file.commitChecked());
        QVERIFY2(!file.failure().isEmpty(), "a failed write says why");
        disk.release();
        QCOMPARE(TestFiles::contents(path), old);
        QCOMPARE(TestFiles::entries(disk.path()), QStringList{QStringLiteral("project.vlpf")});
    }

    void completeWriteReplacesTheFile()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("complete"));
        const QString path = folder + QStringLiteral("/group.vlpreset");
        QVERIFY(TestFiles::write(path, "old"));
        CheckedSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new");
        QVERIFY(file.commitChecked());
        QCOMPARE(TestFiles::contents(path), QByteArray("new"));
    }

    // A save killed between writing its temporary file and the rename leaves the temporary file;
    // the next save of that target removes it, and nothing else.
    void staleTemporariesGoAtTheNextSave()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("stale"));
        const QStringList stale{QStringLiteral("project.vlpf.Ab3dE9"), QStringLiteral("project.vlpf.zzzZzz")};
        // Not a temporary name of ours: another length, other characters, another target, a word
        // or a number of the user's.
        const QStringList kept{QStringLiteral("project.vlpf.toolong1"), QStringLiteral("project.vlpf.a-b_cd"),
                               QStringLiteral("other.vlpf.Ab3dE9"),     QStringLiteral("project.vlpf.backup"),
                               QStringLiteral("project.vlpf.202612"),   QStringLiteral("project.vlpf")};
        for (const QString& name : stale + kept)
            QVERIFY(TestFiles::write(folder + QLatin1Char('/') + name, "x"));
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/project.vlpf.Folder")));
        QVERIFY(::mkfifo(QFile::encodeName(folder + QStringLiteral("/project.vlpf.Fifo01")).constData(),
                         0644) == 0);

        CheckedSaveFile file(folder + QStringLiteral("/project.vlpf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saved");
        QVERIFY(file.commitChecked());
        QStringList expected =
            kept + QStringList{QStringLiteral("project.vlpf.Folder"), QStringLiteral("project.vlpf.Fifo01")};
        expected.sort();
        QStringList left = TestFiles::entries(folder);
        left.sort();
        QCOMPARE(left, expected);

        QVERIFY(TestFiles::write(folder + QStringLiteral("/a.vlpreset.Q1w2E3"), "x"));
        QVERIFY(TestFiles::write(folder + QStringLiteral("/b.vlpreset.R4t5Y6"), "x"));
        QCOMPARE(CheckedSaveFile::removeStaleTemporaries(QDir(folder), QStringLiteral("*.vlpreset")), 2);
        left = TestFiles::entries(folder);
        left.sort();
        QCOMPARE(left, expected);
    }

    // The settings file on a full disk keeps what it held (Qt's settings check their own write).
    void settingsFileOnAFullDisk()
    {
        FullDisk disk(QStringLiteral("settings"), 512 * 1024);
        const QString config = QFileInfo(UserSettings().fileName()).absolutePath();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk.path());
        {
            UserSettings settings;
            settings.setValue(QStringLiteral("DefaultSettings/AutoSaveTimer"), 120000);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        const QString path = disk.path() + QStringLiteral("/KDW/Velora.ini");
        const QByteArray before = TestFiles::contents(path);
        QVERIFY(before.contains("AutoSaveTimer=120000"));
        QVERIFY(disk.fill());
        {
            UserSettings settings;
            settings.setValue(QStringLiteral("DefaultSettings/Other"), QString(3000, 'v'));
            settings.sync();
            QCOMPARE(settings.status(), QSettings::AccessError);
        }
        disk.release();
        QCOMPARE(TestFiles::contents(path), before);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QFileInfo(config).absolutePath());
    }

    void settingsArrays_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("as written") << QByteArray("[G]\nA\\1\\Path=/a\nA\\2\\Path=/b\nA\\size=2\n")
                                    << QStringList{"/a", "/b"};
        QTest::newRow("empty entries skipped")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\2\\Path=\nA\\3\\Path=/c\nA\\size=3\n")
            << QStringList{"/a", "/c"};
        QTest::newRow("largest size")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\size=2147483647\n") << QStringList{"/a"};
        QTest::newRow("beyond the cap")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\4\\Path=/d\nA\\size=4\n") << QStringList{"/a"};
        QTest::newRow("negative size") << QByteArray("[G]\nA\\1\\Path=/a\nA\\size=-5\n") << QStringList();
    }
    void settingsArrays()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, values);
        // A file of its own for each row: the settings of a path are cached in the process.
        static int row = 0;
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("ini%1").arg(++row));
        QVERIFY(TestFiles::write(folder + QStringLiteral("/values.ini"), ini));
        QSettings settings(folder + QStringLiteral("/values.ini"), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("G"));
        QCOMPARE(UserSettings::readStringArray(settings, QStringLiteral("A"), QStringLiteral("Path"), 3),
                 values);
        settings.endGroup();
    }

    void boundedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded"); // 0 x 0: nothing decoded
        const QImage small(64, 32, QImage::Format_RGB32);
        QTest::newRow("its own format") << TestFiles::encoded(small, "tiff") << QSize(64, 32);
        const QSize none(0, 0);
        QTest::newRow("another format") << TestFiles::encoded(small, "png") << none;
        QTest::newRow("an icon") << TestFiles::encoded(small, "ico") << none;
        QTest::newRow("larger than allowed")
            << TestFiles::encoded(QImage(600, 32, QImage::Format_RGB32), "tiff") << none;
        QTest::newRow("not a picture") << QByteArray("II*\0garbage", 11) << none;
    }
    void boundedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        const BoundedImageReader reader("tiff", QSize(512, 512));
        QCOMPARE(reader.readBytes(bytes).size(), decoded);
        const QString path =
            TestEnvironment::scratchFolder(QStringLiteral("pictures")) + QStringLiteral("/p.vlthumb");
        QVERIFY(TestFiles::write(path, bytes));
        QCOMPARE(reader.readFile(path, 1 << 20).size(), decoded);
        QCOMPARE(reader.readFile(path, bytes.size() - 1).isNull(), true);
    }

    // A FIFO, a folder or a dangling link where a picture should be reads as no picture, at once.
    void boundedImagesNeverBlock()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("special"));
        const QString fifo = folder + QStringLiteral("/fifo.vlthumb");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/folder.vlthumb")));
        QVERIFY(
            QFile::link(folder + QStringLiteral("/nothing"), folder + QStringLiteral("/dangling.vlthumb")));
        QVERIFY(QFile::link(fifo, folder + QStringLiteral("/to-fifo.vlthumb")));
        const BoundedImageReader reader("tiff", QSize(512, 512));
        for (const char* name : {"fifo", "folder", "dangling", "to-fifo"})
            QVERIFY(reader.readFile(folder + QStringLiteral("/%1.vlthumb").arg(name), 1 << 20).isNull());
    }

    void trimsClamped_data()
    {
        QTest::addColumn<uint>("frames");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<uint>("clampedStart");
        QTest::addColumn<uint>("clampedEnd");
        QTest::addColumn<bool>("changed");
        QTest::newRow("within") << 100u << 10u << 60u << 10u << 60u << false;
        QTest::newRow("whole clip") << 100u << 0u << 100u << 0u << 100u << false;
        QTest::newRow("end beyond the clip") << 100u << 0u << 4294967295u << 0u << 100u << true;
        QTest::newRow("start beyond the end") << 100u << 4000000000u << 2u << 1u << 2u << true;
        QTest::newRow("both beyond") << 100u << 4000000000u << 4000000001u << 99u << 100u << true;
        QTest::newRow("length unknown") << 0u << 0u << 4294967295u << 0u << 2147483647u << true;
        QTest::newRow("empty clip") << 0u << 0u << 0u << 0u << 0u << false;
    }
    void trimsClamped()
    {
        QFETCH(uint, frames);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(uint, clampedStart);
        QFETCH(uint, clampedEnd);
        QFETCH(bool, changed);
        SequenceItem item(nullptr, nullptr, start, end);
        QCOMPARE(item.clampTrims(frames), changed);
        QCOMPARE(item.getStartingPoint(), clampedStart);
        QCOMPARE(item.getEndingPoint(), clampedEnd);
        QVERIFY(SequenceItem::frameCount(int(frames), clampedStart, clampedEnd) >= 0);
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
