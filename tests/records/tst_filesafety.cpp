// Writes that must never leave a damaged file, and readers of outside pictures and settings
// that must never be held up: on a real, full file system (a small tmpfs).
#include "records/BoundedImageReader.h"
#include "records/CheckedSaveFile.h"
#include "records/OwnTemporaryName.h"
#include "records/SequenceItem.h"
#include "records/UserSettings.h"
#include "tests/support/FullDisk.h"
#include "tests/support/SecondUser.h"
#include "tests/support/SyscallTraps.h"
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
#include <sys/wait.h>
#include <unistd.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Succeeds only if the file opened, took every byte and was committed. The first step that fails
// ends the chain, so nothing is committed after a short write.
bool save(const QString& path, const QByteArray& bytes)
{
    CheckedSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commitChecked();
}

// The id of a process that has ended (and been reaped).
pid_t endedProcess()
{
    // Forks once for the whole run; later callers get the same number. That lets a test build a
    // file name in one place and rely on the same process id in another.
    static const pid_t ended = [] {
        // The child leaves through _exit, so it does not run the test program's exit handlers or
        // flush its buffers a second time. The parent waits for it, since a child not yet reaped
        // still holds its process id.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    return ended;
}

} // namespace

// Each test works in a scratch folder or on a small disk of its own, then compares the folder's
// entries with what should be left. That way a stray temporary fails a test as surely as damaged
// contents do.
class TestFileSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullDiskLeavesTheOldFile_data()
    {
        QTest::addColumn<int>("bytes");
        // Below Qt's write buffer the whole file is written while commit() closes it.
        QTest::newRow("small file") << 6000;
        // Too large to be held back in memory, so data goes to the disk during write() and the
        // lack of room can show before the commit.
        QTest::newRow("file beyond the write buffer") << 100000;
    }
    void fullDiskLeavesTheOldFile()
    {
        QFETCH(int, bytes);
        // Half a MiB: room for the old file, and quickly filled up afterwards.
        FullDisk disk(QStringLiteral("full-%1").arg(bytes), 512 * 1024);
        const QString path = disk.path() + QStringLiteral("/project.vlpf");
        const QByteArray old(6000, 'o');
        QVERIFY(TestFiles::write(path, old));
        // Comes after the old file is stored, so that file is whole and only the new one runs out
        // of room.
        QVERIFY(disk.fill());

        CheckedSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The result is not looked at, because 6000 bytes may still be accepted into the buffer.
        // commitChecked() is the call that has to report the failure in both rows.
        file.write(QByteArray(bytes, 'n'));
        QVERIFY(!file.commitChecked());
        QVERIFY2(!file.failure().isEmpty(), "a failed write says why");
        disk.release();
        // The old contents, byte for byte, and in the next check no second name in the folder: the
        // failed write took its temporary with it.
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

    // Every file beside a save is the user's unless its name is a temporary name of ours, its
    // process has ended and it is a regular file: only those go at the next save of the target.
    void neighboursOfASave_data()
    {
        // The kind says how the neighbour comes about and the suffix what follows the target's
        // name and a dot. The %ended, %running and %self marks stand for process ids, which the
        // test fills in when it runs.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("kept");
        // Each of these is six characters long, like the last part of our temporary names, but
        // without the mark and process id in front. Length alone must not make a user's backup
        // look like ours.
        for (const char* word :
             {"Backup", "BACKUP", "old123", "v2copy", "2024v1", "backup", "123456", "Ab12Cd"})
            QTest::newRow(word) << "file" << QString::fromLatin1(word) << true;
        // No suffix: the killed save itself leaves the file, under the name it really uses. This
        // ties the clean-up to the names that are written, not just to those spelled out in this
        // table.
        QTest::newRow("ours, killed at the rename") << "killed at rename" << QString() << false;
        QTest::newRow("ours, killed writing where no unnamed file can be made")
            << "killed writing a named file" << QString() << false;
        QTest::newRow("ours, process ended") << "file"
                                             << "velora-save-%ended-Ab12Cd" << false;
        // The owner may still be writing, so the file stays although its name has the right form.
        QTest::newRow("ours, process running") << "file"
                                               << "velora-save-%running-Ab12Cd" << true;
        QTest::newRow("ours, this process") << "file"
                                            << "velora-save-%self-Ab12Cd" << true;
        // The form is exact: one character less at the end and the name is not ours.
        QTest::newRow("five characters") << "file"
                                         << "velora-save-%ended-Ab12C" << true;
        QTest::newRow("other mark") << "file"
                                    << "velora-saved-%ended-Ab12Cd" << true;
        // Exports have a mark and a clean-up of their own, so a save leaves their names alone.
        QTest::newRow("an export's") << "file"
                                     << "velora-render-%ended-Ab12Cd" << true;
        QTest::newRow("folder") << "folder"
                                << "velora-save-%ended-Ab12Cd" << true;
        // Points to a name that is not there. The link itself has to stay, as it is not a regular
        // file.
        QTest::newRow("link") << "link"
                              << "velora-save-%ended-Ab12Cd" << true;
        QTest::newRow("fifo") << "fifo"
                              << "velora-save-%ended-Ab12Cd" << true;
    }
    void neighboursOfASave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(bool, kept);
        const QString folder =
            TestEnvironment::scratchFolder(QStringLiteral("neighbours/") + QTest::currentDataTag());
        const QString target = folder + QStringLiteral("/project.vlpf");
        QVERIFY(TestFiles::write(target, "old"));
        // Another target's stale temporary is not this save's to remove.
        QVERIFY(TestFiles::write(
            folder + "/other.vlpf.velora-save-" + QString::number(endedProcess()) + "-Ab12Cd", "x"));
        // Taken before the neighbour is made, so that the difference later shows the one new
        // entry. It already holds the other target's temporary, which therefore must survive too.
        const QStringList before = TestFiles::entries(folder);
        if (kind == "killed at rename")
            QCOMPARE(
                SyscallTraps::run({SyscallTraps::Trap::KillAtRename}, [&] { return save(target, "killed"); }),
                SyscallTraps::Outcome::KilledByTrap);
        else if (kind == "killed writing a named file")
            QCOMPARE(SyscallTraps::run({SyscallTraps::Trap::NoUnnamedFiles, SyscallTraps::Trap::KillAtSync},
                                       [&] { return save(target, "killed"); }),
                     SyscallTraps::Outcome::KilledByTrap);
        // For the killed saves the suffix is empty and nothing is created here; their real file
        // name is found below.
        QString name = suffix;
        // The parent process serves as the running one, since it outlives this step, and it is not
        // the process that saves.
        name.replace("%ended", QString::number(endedProcess()))
            .replace("%running", QString::number(::getppid()))
            .replace("%self", QString::number(::getpid()));
        QString neighbour = target + QLatin1Char('.') + name;
        if (kind == "file")
            QVERIFY(TestFiles::write(neighbour, "the user's"));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(neighbour + QStringLiteral("/inside")));
        else if (kind == "link")
            QVERIFY(QFile::link(folder + QStringLiteral("/elsewhere"), neighbour));
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(neighbour).constData(), 0644) == 0);
        // Whatever is in the folder now and was not before is the neighbour.
        QStringList added = TestFiles::entries(folder);
        for (const QString& entry : before)
            added.removeOne(entry);
        // Exactly one new entry is required. Had a killed save left nothing, the rows expecting
        // removal would pass without testing it.
        QCOMPARE(added.size(), 1);
        neighbour = folder + QLatin1Char('/') + added.first();
        // A killed save left the target as it was.
        QCOMPARE(TestFiles::contents(target), QByteArray("old"));

        // The next save of the same target is what clears away stale temporaries; nothing else in
        // this test removes them.
        QVERIFY(save(target, "new"));
        QCOMPARE(TestFiles::contents(target), QByteArray("new"));
        // exists() follows links and says no for a dangling one, so the link row needs the second
        // question.
        QCOMPARE(QFileInfo::exists(neighbour) || QFileInfo(neighbour).isSymLink(), kept);
        // Comparing the full list also catches a temporary of this last save, or another file that
        // went missing.
        QStringList expected = before;
        if (kept)
            expected << added.first();
        expected.sort();
        QStringList left = TestFiles::entries(folder);
        left.sort();
        QCOMPARE(left, expected);
    }

    // A save leaves no name of its own behind, with unnamed files or without, and keeps what the
    // target was: its permissions and the link that named it. A name as long as a file name can
    // be still has room for the temporary that replaces it.
    void saveLeavesOnlyTheTarget_data()
    {
        QTest::addColumn<bool>("unnamedFiles");
        // This row saves in the ordinary way; the other makes unnamed files unavailable, so the
        // save has to work through a named temporary.
        QTest::newRow("unnamed files") << true;
        QTest::newRow("no unnamed files") << false;
    }
    void saveLeavesOnlyTheTarget()
    {
        QFETCH(bool, unnamedFiles);
        const QString folder =
            TestEnvironment::scratchFolder(QStringLiteral("only-target/") + QTest::currentDataTag());
        const QString linked = folder + QStringLiteral("/real.vlpf");
        const QString link = folder + QStringLiteral("/project.vlpf");
        // 250 letters and the five of the extension make 255, the longest file name common Linux
        // file systems take. A temporary named by adding to the full name would not fit.
        const QString freshName = QString(250, QLatin1Char('f')) + QStringLiteral(".vlpf");
        const QString fresh = folder + QLatin1Char('/') + freshName;
        QVERIFY(TestFiles::write(linked, "old"));
        // Read and write for the owner, read for the group: 0640, which the test finds again after
        // the save. A replacement file created with ordinary permissions would not have it.
        QVERIFY(QFile::setPermissions(linked, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        // A relative link, so the save has to resolve it from the folder the link is in.
        QVERIFY(QFile::link(QStringLiteral("real.vlpf"), link));
        // The long name is saved twice, first where no file exists and then over the one just
        // made, as creating and replacing can take different steps.
        auto work = [&] { return save(link, "new") && save(fresh, "fresh") && save(fresh, "fresher"); };
        if (unnamedFiles)
            QVERIFY(work());
        else
            QCOMPARE(SyscallTraps::run({SyscallTraps::Trap::NoUnnamedFiles}, work),
                     SyscallTraps::Outcome::WorkSucceeded);
        // Renaming a new file onto the link's own name would have put a plain file here and left
        // the real one with its old contents.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(TestFiles::contents(linked), QByteArray("new"));
        // Read with stat() because the mode bits are compared as a whole, with 0777 masking out
        // the file type.
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(linked).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0640));
        QCOMPARE(TestFiles::contents(fresh), QByteArray("fresher"));
        QStringList left = TestFiles::entries(folder);
        left.sort();
        // Already in sorted order, as the long name begins with f.
        QCOMPARE(left, QStringList({freshName, "project.vlpf", "real.vlpf"}));
    }

    // Folders of many targets (the presets folder) lose the stale temporaries of every target
    // of the pattern at once, and nothing else.
    void staleTemporariesOfAPattern()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("pattern"));
        const QString ended = QString::number(endedProcess());
        // Two targets of the same pattern, one of them with a space in its name.
        const QStringList stale{"a.vlpreset.velora-save-" + ended + "-Q1w2E3",
                                "b b.vlpreset.velora-save-" + ended + "-R4t5Y6"};
        // Each of these misses one condition: a target itself, names without our mark, a process
        // that still runs, a target outside the pattern, and a process id that is not a number.
        const QStringList kept{"a.vlpreset",
                               "a.vlpreset.Q1w2E3",
                               "a.vlpreset.backup",
                               "a.vlpreset.velora-save-" + QString::number(::getpid()) + "-Q1w2E3",
                               "a.vlpf.velora-save-" + ended + "-Q1w2E3",
                               "a.vlpreset.velora-save-x-Q1w2E3"};
        for (const QString& name : stale + kept)
            QVERIFY(TestFiles::write(folder + QLatin1Char('/') + name, "x"));
        // Returns how many files were removed, here the two stale ones.
        QCOMPARE(CheckedSaveFile::removeStaleTemporaries(QDir(folder), QStringLiteral("*.vlpreset")), 2);
        QStringList left = TestFiles::entries(folder);
        left.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
    }

    // In a folder every user writes to, a dead process of another user left its own temporaries:
    // a save and an export's clean-up take only ours.
    void staleTemporariesOfAnotherUser()
    {
        QString why;
        // Handing files to another user is not possible in every environment; the test is then
        // skipped with the reason instead of failing.
        if (!SecondUser::available(&why))
            QSKIP(qPrintable(why));
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("shared"));
        // Qt's permission flags are hexadecimal digits for owner, user, group and others, so
        // 0x7777 lets everyone read, write and enter. It is not an octal mode.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        const QString ended = QString::number(endedProcess());
        const QString target = folder + QStringLiteral("/proj.vlpf");
        // The two files differ only in their last part and, after the chown below, in their owner.
        // So the owner alone decides which one the save may remove.
        const QString ours = target + ".velora-save-" + ended + "-Ab12Cd";
        const QString theirs = target + ".velora-save-" + ended + "-Zx98Yw";
        // An export's temporary is a folder here, unlike that of a save.
        const QString theirFolder = folder + "/clip.mov.velora-render-" + ended + "-Zx98Yw";
        QVERIFY(TestFiles::write(target, "old"));
        QVERIFY(TestFiles::write(ours, "x"));
        QVERIFY(TestFiles::write(theirs, "theirs"));
        QVERIFY(QDir().mkdir(theirFolder));
        for (const QString& path : {theirs, theirFolder})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), SecondUser::uid(), SecondUser::gid()), 0);

        QVERIFY(save(target, "new"));
        QVERIFY(!QFileInfo::exists(ours));
        QCOMPARE(TestFiles::contents(theirs), QByteArray("theirs"));
        // Both callbacks agree to everything, the second while noting that it was called. A result
        // of 0 can therefore only come from the check of the owner, made before either folder or
        // contents are asked about.
        bool asked = false;
        QCOMPARE(OwnTemporaryName::removeStale(
                     folder, OwnTemporaryName::RenderMark, [](const QString&) { return true; },
                     [&](const QString&, const QString&) { return asked = true; }),
                 0);
        QVERIFY2(!asked, "another user's folder is not even looked into");
        QVERIFY(QFileInfo(theirFolder).isDir());
    }

    // Where the user may write the file but not its folder, the save is refused with the folder
    // named as the cause, and the file stays as it was.
    void saveWhereTheFolderIsNotWritable()
    {
        QString why;
        if (!SecondUser::available(&why))
            QSKIP(qPrintable(why));
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("closed"));
        const QString target = folder + QStringLiteral("/proj.vlpf");
        QVERIFY(TestFiles::write(target, "old"));
        // Hexadecimal flags again: everyone may write the file, but with 0x7755 on the folder only
        // its owner may add or rename entries. Replacing a file needs the latter.
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(0x6666)));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
        // The work runs as the second user, because the owner of the folder would not be refused.
        // Only a yes or no comes back from it, so the comparison with the expected message is made
        // inside.
        const bool refusedRightly = SecondUser::runAs(target, [&] {
            CheckedSaveFile file(target);
            const bool saved =
                file.open(QIODevice::WriteOnly) && file.write("new") == 3 && file.commitChecked();
            // The message has to name the folder, not the file, and end with the system's own text
            // for a denied access.
            const QString expected = QStringLiteral("The folder %1 does not let a file be written in it: %2")
                                         .arg(folder, qt_error_string(EACCES));
            // Prints the message that did come, as the check outside would show no more than
            // false.
            if (file.failure() != expected)
                qWarning().noquote() << "refused with" << file.failure();
            return !saved && file.failure() == expected;
        });
        QVERIFY(refusedRightly);
        QCOMPARE(TestFiles::contents(target), QByteArray("old"));
        // The refused save also left no temporary in the folder.
        QCOMPARE(TestFiles::entries(folder), QStringList{QStringLiteral("proj.vlpf")});
    }

    // The settings file on a full disk keeps what it held (Qt's settings check their own write).
    void settingsFileOnAFullDisk()
    {
        FullDisk disk(QStringLiteral("settings"), 512 * 1024);
        // The folder that holds the settings file now, kept so that the path can be put back at
        // the end.
        const QString config = QFileInfo(UserSettings().fileName()).absolutePath();
        // Applies to settings objects created from here on, which is why each one below is made
        // after it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, disk.path());
        {
            UserSettings settings;
            settings.setValue(QStringLiteral("DefaultSettings/AutoSaveTimer"), 120000);
            // Writes the value now, so the status that follows is that of a finished write.
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        const QString path = disk.path() + QStringLiteral("/KDW/Velora.ini");
        const QByteArray before = TestFiles::contents(path);
        QVERIFY(before.contains("AutoSaveTimer=120000"));
        // The first value is on the disk by now, so there is a file to lose when the next write
        // finds no room.
        QVERIFY(disk.fill());
        {
            UserSettings settings;
            // 3000 characters make the new file clearly larger than the old one.
            settings.setValue(QStringLiteral("DefaultSettings/Other"), QString(3000, 'v'));
            settings.sync();
            // The failed write is reported through the status after sync(); setValue() alone gives
            // no sign of it.
            QCOMPARE(settings.status(), QSettings::AccessError);
        }
        disk.release();
        QCOMPARE(TestFiles::contents(path), before);
        // QSettings adds the organisation's folder to the path it is given. The kept folder
        // already ends with it, so its parent is what has to be set, or later tests would look one
        // level too deep.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QFileInfo(config).absolutePath());
    }

    void settingsArrays_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("as written") << QByteArray("[G]\nA\\1\\Path=/a\nA\\2\\Path=/b\nA\\size=2\n")
                                    << QStringList{"/a", "/b"};
        // Skipping an entry does not end the reading: the third value still comes after the empty
        // second.
        QTest::newRow("empty entries skipped")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\2\\Path=\nA\\3\\Path=/c\nA\\size=3\n")
            << QStringList{"/a", "/c"};
        // The size in the file is the largest int. Since the reader stops at its cap of 3, the row
        // ends at once instead of counting through two thousand million missing entries.
        QTest::newRow("largest size")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\size=2147483647\n") << QStringList{"/a"};
        // The cap counts positions, not values found: entries 2 and 3 are missing and still use up
        // the cap, so the fourth is not reached.
        QTest::newRow("beyond the cap")
            << QByteArray("[G]\nA\\1\\Path=/a\nA\\4\\Path=/d\nA\\size=4\n") << QStringList{"/a"};
        // A size below zero gives an empty list although an entry is there.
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
        // The last argument is the cap the rows above are built around.
        QCOMPARE(UserSettings::readStringArray(settings, QStringLiteral("A"), QStringLiteral("Path"), 3),
                 values);
        settings.endGroup();
    }

    void boundedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("decoded"); // 0 x 0: nothing decoded
        const QImage small(64, 32, QImage::Format_RGB32);
        // The reader is made for TIFF alone, so the same picture in PNG or ICO form must not be
        // decoded, even where Qt has a plugin for it.
        QTest::newRow("its own format") << TestFiles::encoded(small, "tiff") << QSize(64, 32);
        const QSize none(0, 0);
        QTest::newRow("another format") << TestFiles::encoded(small, "png") << none;
        QTest::newRow("an icon") << TestFiles::encoded(small, "ico") << none;
        // 600 pixels wide against the 512 allowed; the height is within the limit, so one side too
        // long is enough.
        QTest::newRow("larger than allowed")
            << TestFiles::encoded(QImage(600, 32, QImage::Format_RGB32), "tiff") << none;
        // Starts like a little-endian TIFF but goes on with no valid data. The length is given
        // because the text contains a zero byte, at which it would otherwise end.
        QTest::newRow("not a picture") << QByteArray("II*\0garbage", 11) << none;
    }
    void boundedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, decoded);
        const BoundedImageReader reader("tiff", QSize(512, 512));
        // A null image has the size 0 x 0, so the same comparison serves pictures that decode and
        // those that are refused.
        QCOMPARE(reader.readBytes(bytes).size(), decoded);
        const QString path =
            TestEnvironment::scratchFolder(QStringLiteral("pictures")) + QStringLiteral("/p.vlthumb");
        QVERIFY(TestFiles::write(path, bytes));
        // A file goes through the same checks as bytes in memory. The second argument is the
        // largest file size to read, here 1 MiB.
        QCOMPARE(reader.readFile(path, 1 << 20).size(), decoded);
        // One byte less than the file holds, and even the good picture is refused.
        QCOMPARE(reader.readFile(path, bytes.size() - 1).isNull(), true);
    }

    // A FIFO, a folder or a dangling link where a picture should be reads as no picture, at once.
    void boundedImagesNeverBlock()
    {
        const QString folder = TestEnvironment::scratchFolder(QStringLiteral("special"));
        const QString fifo = folder + QStringLiteral("/fifo.vlthumb");
        // Nothing ever opens the writing end. A plain blocking open for reading would wait here
        // for good, so a reader that gets this wrong hangs the test.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/folder.vlthumb")));
        QVERIFY(
            QFile::link(folder + QStringLiteral("/nothing"), folder + QStringLiteral("/dangling.vlthumb")));
        // The name is a link, so the kind of file has to be judged after following it.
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
        // 4294967295 is the largest 32-bit value; it is brought down to the 100 frames there are.
        QTest::newRow("end beyond the clip") << 100u << 0u << 4294967295u << 0u << 100u << true;
        // The end of 2 is valid and stays; the start moves to 1, the last place that still leaves
        // one frame.
        QTest::newRow("start beyond the end") << 100u << 4000000000u << 2u << 1u << 2u << true;
        // The end is settled first, at 100, and the start then goes to one before it, 99.
        QTest::newRow("both beyond") << 100u << 4000000000u << 4000000001u << 99u << 100u << true;
        // A length of 0 means not known, so the end is limited only to the largest int,
        // 2147483647, which keeps the count of frames within an int.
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
        // Made without an asset: the length to clamp to comes from the argument alone.
        SequenceItem item(nullptr, nullptr, start, end);
        QCOMPARE(item.clampTrims(frames), changed);
        QCOMPARE(item.getStartingPoint(), clampedStart);
        QCOMPARE(item.getEndingPoint(), clampedEnd);
        // Uses the static form, with the length as an int, to show that clamped trims never give a
        // negative count.
        QVERIFY(SequenceItem::frameCount(int(frames), clampedStart, clampedEnd) >= 0);
    }

    // A file read again with another length: a clip of the whole file holds the whole new one.
    void trimsFollowTheirFile_data()
    {
        QTest::addColumn<uint>("previous");
        QTest::addColumn<uint>("frames");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<uint>("fittedStart");
        QTest::addColumn<uint>("fittedEnd");
        QTest::addColumn<bool>("changed");
        // From 0 to 30 of 30 frames is the whole clip, so the end follows the new length to 45.
        QTest::newRow("whole clip, longer") << 30u << 45u << 0u << 30u << 0u << 45u << true;
        QTest::newRow("whole clip, shorter") << 30u << 20u << 0u << 30u << 0u << 20u << true;
        QTest::newRow("trimmed, longer") << 30u << 45u << 5u << 25u << 5u << 25u << false;
        // The trim from 5 to 25 no longer fits 20 frames; the end is cut to 20 and the start
        // stays.
        QTest::newRow("trimmed, shorter") << 30u << 20u << 5u << 25u << 5u << 20u << true;
        // The end is at the old length, but the start is trimmed, so this is not a whole clip and
        // its end does not move.
        QTest::newRow("start trimmed, longer") << 30u << 45u << 5u << 30u << 5u << 30u << false;
        // Both trims lie beyond frame 20: the end becomes 20 and the start 19, so one frame is
        // left.
        QTest::newRow("start beyond the new end") << 30u << 20u << 24u << 28u << 19u << 20u << true;
        // A length of 0, new or old, means there is nothing to compare with, and the trims stay as
        // they are.
        QTest::newRow("new length not known") << 30u << 0u << 0u << 30u << 0u << 30u << false;
        QTest::newRow("old length not known") << 0u << 45u << 0u << 30u << 0u << 30u << false;
    }
    void trimsFollowTheirFile()
    {
        QFETCH(uint, previous);
        QFETCH(uint, frames);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(uint, fittedStart);
        QFETCH(uint, fittedEnd);
        QFETCH(bool, changed);
        SequenceItem item(nullptr, nullptr, start, end);
        // The return value says whether either trim moved, so a caller can tell an untouched item
        // from a changed one.
        QCOMPARE(item.refitTrims(previous, frames), changed);
        QCOMPARE(item.getStartingPoint(), fittedStart);
        QCOMPARE(item.getEndingPoint(), fittedEnd);
    }
};

// Runs with no GUI application; the moc output is included after it because the class is declared
// in this source file.
QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
