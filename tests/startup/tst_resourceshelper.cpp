/*
 * Tests how the example presets get from the program's resources folder into the user's presets
 * folder, with smaller checks of paths, placeholder images, the host and the stopwatch. Both
 * folder trees are real ones on disk, and init() rebuilds them before a test runs, so a test may
 * damage either without tidying up. The preset tests follow one pattern: spoil one tree, call
 * installExamplePresets(), then look at its result, the logged message and the files left behind.
 * checkExamplePresets() is asked with false about the installed set and with true about the user's
 * copies.
 */
#include "records/PathsHelper.h"
#include "records/Stopwatch.h"
#include "startup/ResourcesHelper.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

QString presetsFolder()
{
    return PathsHelper::instance()->presetsFolder();
}

QString installedPresets()
{
    return PathsHelper::instance()->resourcesFolder() + "standalone/presets/";
}

QString userThumbnail(const QString& uuid)
{
    // Uses the same path function as the generator of the test data, so the expected fan-out of
    // folders cannot drift from the files on disk.
    return DataRootGenerator::thumbnailPath(presetsFolder(), QUuid(uuid));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as a file with nothing in it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Thumbnails lie three folders deep, and opening a file for writing does not create its
    // parents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestResourcesHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // AppDataLocation ends in the application name, so the name has to be set before a user path
    // is asked for. QTest calls this once, ahead of the first init().
    void initTestCase() { QCoreApplication::setApplicationName("Velora"); }

    // QTest calls this before each test function and before each data row too, so the rows of
    // entriesInPlaceOfExamples() do not see each other's leftovers. The user's folder is removed
    // and not made again: a test starts with no presets folder at all.
    void init()
    {
        QDir(TestEnvironment::programDataFolder() + "/Zentarine").removeRecursively();
        QDir(presetsFolder()).removeRecursively();
        QVERIFY(TestEnvironment::writeDataRoot());
    }

    void paths()
    {
        const QString root = TestEnvironment::programDataFolder();
        QCOMPARE(PathsHelper::instance()->programDataFolder(), root + "/Zentarine/");
        QCOMPARE(PathsHelper::instance()->resourcesFolder(), root + "/Zentarine/Resources/");
        // The first standard location is the writable one. value(0) gives an empty string for an
        // empty list, where an index would assert.
        const QString appData = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
        QCOMPARE(presetsFolder(), appData + "/presets/");
        QCOMPARE(PathsHelper::instance()->autosaveProjectPath(), appData + "/autosave.vlpf");
    }

    // The outcome depends on the machine: the test fails wherever checkHostCapabilities() turns
    // the host down.
    void hostHasOpenGL40Core() { QVERIFY(ResourcesHelper::checkHostCapabilities()); }

    void installCopiesIntoAnEmptyUserFolder()
    {
        // Before the installation the user's side fails the check while the installed side passes,
        // which shows that the argument selects the tree.
        QVERIFY(!ResourcesHelper::checkExamplePresets(true));
        QVERIFY(ResourcesHelper::checkExamplePresets(false));
        QVERIFY(ResourcesHelper::installExamplePresets());
        QVERIFY(ResourcesHelper::checkExamplePresets(true));
        QCOMPARE(contents(presetsFolder() + "examples.vlpreset"),
                 contents(installedPresets() + "examples.vlpreset"));
        // Thumbnails keep their fan-out, and count wherever they lie below the folder.
        QVERIFY(QFile::exists(userThumbnail("9adbbe10-46bc-4f98-87c6-8005385bddbc")));
        // The first three digits of the UUID become lower-case folders, and the file name itself
        // is in upper case: 9adbbe10 lies under 9/a/d.
        QVERIFY(
            userThumbnail("9adbbe10-46bc-4f98-87c6-8005385bddbc").contains("/thumbnails/9/a/d/9ADBBE10-"));
    }

    // Installs twice: first around a preset file of the user's own, then with one thumbnail
    // deleted and another edited. The second run has to restore the deleted one and leave both
    // changed files alone.
    void installFillsGapsWithoutOverwriting()
    {
        writeFile(presetsFolder() + "examples.vlpreset", "the user's own file");
        QVERIFY(ResourcesHelper::installExamplePresets());
        QFile::remove(userThumbnail("914367a7-0d14-498f-b590-9e3400d5d0ee"));
        writeFile(userThumbnail("7328380b-3977-4743-b4fd-ad6856edfbd1"), "edited thumbnail");
        // The deleted thumbnail is what fails here. The check passes after the second run although
        // two files still differ from the installed ones, so it goes by presence and not by
        // content.
        QVERIFY(!ResourcesHelper::checkExamplePresets(true));
        QVERIFY(ResourcesHelper::installExamplePresets());
        QVERIFY(ResourcesHelper::checkExamplePresets(true));
        QCOMPARE(contents(presetsFolder() + "examples.vlpreset"), QByteArray("the user's own file"));
        QCOMPARE(contents(userThumbnail("7328380b-3977-4743-b4fd-ad6856edfbd1")),
                 QByteArray("edited thumbnail"));
    }

    void presetFileNameIsCaseSensitive()
    {
        QVERIFY(ResourcesHelper::installExamplePresets());
        // Only the case of the first letter changes, so the file is still there but no longer
        // under the exact name the check wants.
        QVERIFY(QFile::rename(presetsFolder() + "examples.vlpreset", presetsFolder() + "Examples.vlpreset"));
        QVERIFY(!ResourcesHelper::checkExamplePresets(true));
    }

    void missingInstallationFails()
    {
        QDir(installedPresets()).removeRecursively();
        QVERIFY(!ResourcesHelper::checkExamplePresets(false));
        QVERIFY(!ResourcesHelper::installExamplePresets());
        // init() left no presets folder, so this shows that a failed installation does not create
        // one either.
        QVERIFY(!QDir(presetsFolder()).exists());
    }

    void incompleteInstallationFails()
    {
        // The null UUID has a thumbnail in the installed set as well, and one missing file is
        // enough to refuse the installation.
        QFile::remove(DataRootGenerator::thumbnailPath(installedPresets(), QUuid()));
        // Has to come before the call that logs. QTest also fails the test if an announced message
        // never arrives, so this line is a check in itself.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Presets thumbnail missing"));
        QVERIFY(!ResourcesHelper::installExamplePresets());
    }

    // Whatever stands where one of our examples belongs is the user's and stays as it is: the
    // examples that can be installed are, the program may start, and the message names each
    // entry in the way. A link to a file or to a folder serves as one.
    void entriesInPlaceOfExamples_data()
    {
        // The kind picks the branch that builds the entry. inTheWay tells whether that entry keeps
        // an example from being installed: then a critical message is due and
        // checkExamplePresets(true) stays false.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inTheWay");
        QTest::newRow("folder") << "folder" << true;
        QTest::newRow("folder with a file") << "full-folder" << true;
        QTest::newRow("fifo") << "fifo" << true;
        QTest::newRow("dangling link") << "dangling" << true;
        QTest::newRow("link to a folder") << "folder-link" << true;
        QTest::newRow("file where a folder belongs") << "file-for-folder" << true;
        QTest::newRow("link to a file") << "file-link" << false;
        QTest::newRow("thumbnails folder linked elsewhere") << "linked-thumbnails" << false;
    }
    void entriesInPlaceOfExamples()
    {
        QFETCH(QString, kind);
        QFETCH(bool, inTheWay);
        const QString uuid = "9f54c556-2459-41c1-bce5-6fd467b71763";
        const QString thumbnail = userThumbnail(uuid);
        const QString installed = DataRootGenerator::thumbnailPath(installedPresets(), QUuid(uuid));
        const QString elsewhere = TestEnvironment::scratchFolder("elsewhere-" + kind);
        // The scratch folder may hold files of an earlier run, which would upset the count of
        // entries at the end.
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        // Neither mkfifo() nor QFile::link() creates parent folders, so the thumbnail's folder has
        // to exist first.
        QDir().mkpath(QFileInfo(thumbnail).absolutePath());
        // The path that is compared before and after, and that the message must name. Two kinds
        // move it from the thumbnail to a folder above.
        QString entry = thumbnail;
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(thumbnail));
        } else if (kind == "full-folder") {
            writeFile(thumbnail + "/kept.txt", "the user's");
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(thumbnail).constData(), 0644) == 0);
        } else if (kind == "dangling") {
            // The target does not exist. QFile::exists() follows links and would report nothing
            // here, though the name is taken.
            QVERIFY(QFile::link(presetsFolder() + "nowhere", thumbnail));
        } else if (kind == "folder-link") {
            QVERIFY(QFile::link(elsewhere, thumbnail));
        } else if (kind == "file-for-folder") {
            // For this UUID the entry is the folder thumbnails/9/f/5, made a few lines above. It
            // has to go before a file can take its name.
            entry = QFileInfo(thumbnail).absolutePath();
            QDir(entry).removeRecursively();
            writeFile(entry, "a file where the folder belongs");
        } else if (kind == "file-link") {
            writeFile(elsewhere + "/mine.vlthumb", "the user's picture");
            QVERIFY(QFile::link(elsewhere + "/mine.vlthumb", thumbnail));
        } else if (kind == "linked-thumbnails") {
            // The whole thumbnails folder becomes a link, so new thumbnails are expected to pass
            // through it into the other folder.
            entry = presetsFolder() + "thumbnails";
            QDir(entry).removeRecursively();
            QVERIFY(QFile::link(elsewhere, entry));
        }
        const QFileInfo before(entry);
        // A FIFO is never opened: that would wait for a writer.
        auto fileContents = [&] { return QFileInfo(entry).isFile() ? contents(entry) : QByteArray(); };
        const QByteArray beforeContents = fileContents();
        // The message must name the entry on a line of its own. The path is escaped because its
        // dots would match any character, and the dot option lets the pattern run across the line
        // breaks between the first sentence and that line.
        if (inTheWay)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression("^Some example presets could not be installed.*\n" +
                                                        QRegularExpression::escape(entry) + "\n",
                                                    QRegularExpression::DotMatchesEverythingOption));
        // True even with an entry in the way. Only a fault in the installed set makes the result
        // false, as incompleteInstallationFails() shows.
        QVERIFY(ResourcesHelper::installExamplePresets());

        // The entry is as it was.
        const QFileInfo after(entry);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
        QCOMPARE(fileContents(), beforeContents);
        // fileContents() gives an empty array for a folder, so the file inside it is compared
        // separately.
        if (kind == "full-folder")
            QCOMPARE(contents(thumbnail + "/kept.txt"), QByteArray("the user's"));
        QCOMPARE(QFile::exists(presetsFolder() + "examples.vlpreset"), true);
        // This thumbnail lies under 7/3/2, outside the blocked 9/f/5, and must arrive whatever
        // happened to the other.
        QCOMPARE(contents(userThumbnail("7328380b-3977-4743-b4fd-ad6856edfbd1")),
                 contents(DataRootGenerator::thumbnailPath(installedPresets(),
                                                           QUuid("7328380b-3977-4743-b4fd-ad6856edfbd1"))));
        QCOMPARE(ResourcesHelper::checkExamplePresets(true), !inTheWay);
        // Nothing went into a folder a link leads to, but for the thumbnails the user keeps there.
        const int elsewhereEntries =
            QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        // Here the new files belong behind the link. Only the top level is listed, which holds
        // fan-out folders, so the test asks for more than none and then reads one thumbnail
        // through the link.
        if (kind == "linked-thumbnails") {
            QVERIFY(elsewhereEntries > 0);
            QCOMPARE(contents(thumbnail), contents(installed));
        } else {
            // The one entry allowed is mine.vlthumb, which the test itself put there as the link's
            // target.
            QCOMPARE(elsewhereEntries, kind == "file-link" ? 1 : 0);
        }
    }

    void presetsFolderThatCannotBeCreated()
    {
        QDir(presetsFolder()).removeRecursively();
        QString folder = presetsFolder();
        // The path ends in a slash, and a file cannot be created under such a name.
        folder.chop(1);
        writeFile(folder, "a file where the folder belongs");
        // The installation is whole: the program starts, saying why the user has no examples.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^The example presets could not be copied into " +
                                                QRegularExpression::escape(folder) + ":\n" +
                                                QRegularExpression::escape(folder) + ": .+\nVelora starts"));
        QVERIFY(ResourcesHelper::installExamplePresets());
        QCOMPARE(contents(folder), QByteArray("a file where the folder belongs"));
        // The removal in init() works on folders only and would leave this file standing in the
        // way of the following tests.
        QFile::remove(folder);
    }

    // Links in the installed set are skipped, neither copied as links nor followed. Links in the
    // user's own folder are treated differently: entriesInPlaceOfExamples() expects those to be
    // honoured.
    void copyFolderDoesNotFollowSymbolicLinks()
    {
        const QString outside = TestEnvironment::scratchFolder("outside");
        writeFile(outside + "/secret.txt", "not to be copied");
        QVERIFY(QFile::link(outside, installedPresets() + "linked-folder"));
        QVERIFY(QFile::link(outside + "/secret.txt", installedPresets() + "linked.vlthumb"));
        QVERIFY(ResourcesHelper::installExamplePresets());
        // exists() follows links, and both targets are still there, so a copied link would be
        // noticed just as a copied file would.
        QVERIFY(!QFileInfo::exists(presetsFolder() + "linked-folder"));
        QVERIFY(!QFileInfo::exists(presetsFolder() + "linked.vlthumb"));
    }

    void placeholders()
    {
        QVERIFY(ResourcesHelper::checkPlaceholders());
        const QString resources = PathsHelper::instance()->resourcesFolder();
        // The two files go one after the other, so the first failing check is due to the IF file
        // alone.
        QVERIFY(QFile::remove(resources + "placeholderIF.bin"));
        QTest::ignoreMessage(QtWarningMsg, "IF placeholder not present");
        QVERIFY(!ResourcesHelper::checkPlaceholders());
        QVERIFY(QFile::remove(resources + "placeholderVL.bin"));
        QTest::ignoreMessage(QtWarningMsg, "VL placeholder not present");
        QVERIFY(!ResourcesHelper::checkPlaceholders());
    }

    void placeholdersAreTiffImages()
    {
        const QString resources = PathsHelper::instance()->resourcesFolder();
        for (const char* name : {"placeholderVL.bin", "placeholderIF.bin"}) {
            QImage image;
            // The format is named because the .bin extension says nothing about it. Reading it
            // needs Qt's TIFF image plugin at run time.
            QVERIFY(image.load(resources + name, "tiff"));
            QVERIFY(image.width() > 0 && image.height() > 0);
        }
    }

    // Reading the time also ends the measurement: a second reading after a further sleep gives the
    // same value until start() is called again.
    void stopwatch()
    {
        Stopwatch watch;
        watch.start();
        QThread::msleep(20);
        const double first = watch.elapsedMilliseconds();
        // The lower limit leaves a millisecond for timer granularity. The upper one allows for a
        // busy machine yet catches a wrong unit: 20 ms counted in microseconds would be 20000.
        QVERIFY(first >= 19.0 && first < 2000.0);
        QThread::msleep(5);
        QCOMPARE(watch.elapsedMilliseconds(), first);
        watch.start();
        // A watch that added to its earlier time would show at least the first value here.
        QVERIFY(watch.elapsedMilliseconds() < first);
    }
};

// Brings its own main() with an application object. The moc file is included below because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestResourcesHelper)
#include "tst_resourceshelper.moc"
