/*
 * Tests the profile downloader end to end against a local HTTP server that plays the mirror. A
 * test stores a canned reply under a path, lets the downloader fetch it, and then checks the
 * ending signal, the files on disk, the captured log and the requests the server saw.
 * initTestCase() prepares the data root, the camera catalogue and the mirror setting once, and
 * init() wipes the traces of the previous run. The server, the settings and the profile folder are
 * shared by the tests, so a test that changes a setting has to restore it.
 */
#include "film/CameraListHelper.h"
#include "film/ProfileInfo.h"
#include "presets/ProfileDownloader.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProfileArchive.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Velora;
using Velora::Test::LocalHttpServer;
using Velora::Test::LogCapture;
using Velora::Test::TestEnvironment;

namespace {

using Entry = Velora::Test::ArchiveEntry;
using Entries = QList<Entry>;
using Velora::Test::zipOf;

// Random content hardly compresses, so an archive made from it stays about as large as its input,
// and as a reply body it is not a readable zip. The values differ on each run, so tests compare
// against the returned array.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Initialised before main(), thus before the application object exists.
const uint LM02 = ProfileInfo::valueOfId("LM02");
// Equals the mirror address stored by initTestCase() plus the archive name. Change both together,
// or the server has no reply under the requested path.
const QString ZipPath = QStringLiteral("/eu/Profile/LM02.zip");
// The three texts tell the stages apart: fetching the reply, opening the archive, installing its
// files. Tests count them in the log, so they must match the downloader's wording exactly.
const QString DownloadText = QStringLiteral(
    "Can't download selected profile.<br />Please download desired profile from Velora website.");
const QString OpenText = QStringLiteral(
    "Can't open downloaded profile.<br />Please download desired profile from Velora website.");
const QString InstallText = QStringLiteral(
    "Can't install downloaded profile.<br />Please download desired profile from Velora website.");

} // namespace

// QTest::addColumn() and QFETCH carry values through QVariant, which needs both types declared.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(LocalHttpServer::Response)

class TestProfileDownloader : public QObject
{
    Q_OBJECT

    LocalHttpServer server;
    QString dataRoot;
    QString folder() const { return dataRoot + QStringLiteral("/Profiles/LM02"); }

    // Files below the PROGRAMDATA folder and the temporary folder, by path.
    static QStringList filesUnder(const QString& root)
    {
        QStringList files;
        // Hidden and System make the listing include dot files and dangling links, which a plain
        // Files filter would leave out of the comparisons.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // Runs a download to its end; the signal that ended it ("installed", "failed") or "none".
    QString download(ProfileDownloader& downloader)
    {
        // The spies must exist before the call, because a failure can be signalled before
        // downloadNewProfileFromProxy() returns, as with an unset address.
        QSignalSpy installed(&downloader, &ProfileDownloader::downloadFinishedAndInstalled);
        QSignalSpy failed(&downloader, &ProfileDownloader::downloadFailed);
        downloader.downloadNewProfileFromProxy(LM02, 1);
        if (!QTest::qWaitFor([&] { return !installed.isEmpty() || !failed.isEmpty(); },
                             Velora::Test::ModelAnswerMs))
            return QStringLiteral("none");
        // Success means exactly one finishing signal, no failure, and the right id. A repeated
        // signal, both kinds together or a wrong id ends up as "mixed", which no test accepts.
        if (installed.size() == 1 && failed.isEmpty() && installed.at(0).at(0).toUInt() == LM02)
            return QStringLiteral("installed");
        return failed.size() == 1 && installed.isEmpty() && failed.at(0).at(0).toUInt() == LM02
                   ? QStringLiteral("failed")
                   : QStringLiteral("mixed");
    }

private slots:
    void initTestCase()
    {
        // The order matters: the catalogue is written before CameraListHelper loads it, and the
        // server is started before its address goes into the settings. Index 1 of Mirrors is the
        // one the tests select by passing 1 to the downloader.
        DataRootGenerator generator(TestEnvironment::programDataFolder());
        dataRoot = generator.dataRoot();
        QVERIFY(generator.writeCatalogue());
        QVERIFY(QDir().mkpath(dataRoot + QStringLiteral("/Profiles")));
        QVERIFY(CameraListHelper::instance()->load());
        QVERIFY(server.start());
        UserSettings settings;
        settings.setValue(QLatin1String(SettingsKeys::Mirrors[1]),
                          server.baseAddress() + QStringLiteral("/eu/Profile/"));
    }

    // Qt Test calls this before each test function and each data row. A leftover profile folder
    // would make the next download fail as already installed, and old requests would upset the
    // exact comparisons of server.requests().
    void init()
    {
        server.clear();
        QDir(folder()).removeRecursively();
        QFile::remove(ProfileDownloader::temporaryZipPath(LM02));
    }

    void installsExactlyTheTransformFiles()
    {
        // The name "a..b.tin" further down holds two dots without being a parent reference, so it
        // has to be installed, while readme.txt has to be left out.
        const QByteArray a = randomBytes(70000), b = randomBytes(10);
        server.setResponse(
            ZipPath, {200,
                      zipOf({{"LM02/LM02_5207.tin", a}, {"LM02/readme.txt", "hi"}, {"LM02/a..b.tin", b}}),
                      {},
                      false,
                      false});
        ProfileDownloader downloader;
        QSignalSpy progress(&downloader, &ProfileDownloader::downloalProgress);
        QCOMPARE(download(downloader), QStringLiteral("installed"));
        QStringList files = filesUnder(folder());
        // The iterator promises no order. After sorting, "LM02_5207.tin" precedes "a..b.tin"
        // because upper-case letters have lower code values.
        files.sort();
        QCOMPARE(files, (QStringList{folder() + "/LM02_5207.tin", folder() + "/a..b.tin"}));
        QFile fa(folder() + "/LM02_5207.tin"), fb(folder() + "/a..b.tin");
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), a);
        QCOMPARE(fb.readAll(), b);
        QVERIFY(!QFile::exists(ProfileDownloader::temporaryZipPath(LM02)));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(server.requests(), QStringList{ZipPath});
        // The temporary name is the id in decimal: 0x3130544F is 825250895.
        QCOMPARE(ProfileDownloader::temporaryZipPath(0x3130544F), QDir::tempPath() + "/825250895.zip");
    }

    void hostileArchives_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QByteArray>("nameBytes");
        QTest::addColumn<QStringList>("installed");
        // Placed beside bad entries to show that they are skipped one by one and do not stop the
        // rest from being installed.
        const Entry good{"LM02/good.tin", "good"};
        // A "#" before ".tin" is replaced in the archive's bytes, as QuaZip cannot write a NUL.
        QTest::newRow("NUL in a name")
            << Entries{{"LM02/run-me#.tin", "x"}, good} << QByteArray("\0", 1) << QStringList{"good.tin"};
        // Tab, line feed and, through the "#" replacement, the byte 0x7f.
        QTest::newRow("control characters in a name") << Entries{{"LM02/tab\there.tin", "x"},
                                                                 {"LM02/line\nfeed.tin", "x"},
                                                                 {"LM02/del#.tin", "x"},
                                                                 good}
                                                      << QByteArray("\x7f") << QStringList{"good.tin"};
        QTest::newRow("parent and absolute names") << Entries{{"LM02/../../evil.tin", "x"},
                                                              {"/abs/evil.tin", "x"},
                                                              {"LM02/x/../../evil.tin", "x"},
                                                              {"C:/evil.tin", "x"},
                                                              good}
                                                   << QByteArray() << QStringList{"good.tin"};
        // A backslash counts as a separator: "LM02\fine.tin" lands as fine.tin in the profile
        // folder, while the climbing name is dropped.
        QTest::newRow("backslash separators")
            << Entries{{"LM02\\..\\..\\evil.tin", "x"}, {"LM02\\fine.tin", "fine"}} << QByteArray()
            << QStringList{"fine.tin"};
        // The third field makes the entry a link whose content is its target. The link must not be
        // created.
        QTest::newRow("link entry") << Entries{{"LM02/evil.tin", "/etc/passwd", true}, good} << QByteArray()
                                    << QStringList{"good.tin"};
        QTest::newRow("deeper folder missing")
            << Entries{{"LM02/B/C.tin", "x"}, good} << QByteArray() << QStringList{"good.tin"};
        // The suffix is matched by case, so ".TIN" is no transform file. With nothing left to
        // install, the download fails.
        QTest::newRow("upper-case name only")
            << Entries{{"LM02/LM02.TIN", "x"}} << QByteArray() << QStringList{};
        QTest::newRow("no top folder") << Entries{{"evil.tin", "x"}} << QByteArray() << QStringList{};
        // 3 << 20 is 3145728 zero bytes, which pack very small but unpack to three times the
        // 1048576 bytes that hostileArchives() allows for an entry.
        QTest::newRow("zip bomb") << Entries{{"LM02/bomb.tin", QByteArray(3 << 20, '\0')}} << QByteArray()
                                  << QStringList{};
        Entries many;
        for (int i = 0; i < 10000; ++i)
            many.append({QStringLiteral("LM02/%1.tin").arg(i), "x"});
        // Each entry holds a single byte, far below entryBytes, so that limit cannot be what
        // refuses this archive.
        QTest::newRow("10000 entries") << many << QByteArray() << QStringList{};
    }

    void hostileArchives()
    {
        QFETCH(Entries, entries);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QStringList, installed);
        QByteArray archive = zipOf(entries);
        // One byte replaces one byte, so the sizes and offsets recorded in the zip stay valid. The
        // replacement reaches every copy of the name, in the local header as well as in the
        // central directory.
        if (!nameBytes.isEmpty())
            archive.replace("#.tin", nameBytes + ".tin");
        server.setResponse(ZipPath, {200, archive, {}, false, false});
        // Taken after init() removed the profile folder, so anything new in the later listing
        // comes from this download.
        const QStringList before = filesUnder(TestEnvironment::programDataFolder());
        LogCapture log;
        ProfileDownloader downloader;
        ProfileDownloader::Limits limits;
        limits.entryBytes = 1 << 20;
        downloader.setLimits(limits);
        QCOMPARE(download(downloader),
                 installed.isEmpty() ? QStringLiteral("failed") : QStringLiteral("installed"));
        QStringList expected = before;
        for (const QString& name : installed)
            expected.append(folder() + QLatin1Char('/') + name);
        // Compares the whole PROGRAMDATA tree, not just the profile folder, so a file that escaped
        // to a neighbouring folder shows up too.
        QCOMPARE(filesUnder(TestEnvironment::programDataFolder()), expected);
        QCOMPARE(log.count(InstallText), installed.isEmpty() ? 1 : 0);
        // A refused archive must not leave even an empty folder, since an existing one blocks the
        // next attempt.
        QVERIFY(!QDir(folder()).exists() || !installed.isEmpty());
        QVERIFY(!QFile::exists(ProfileDownloader::temporaryZipPath(LM02)));
        QVERIFY(filesUnder(QDir::tempPath()).filter("evil").isEmpty());
    }

    void hostileReplies_data()
    {
        const QByteArray good = zipOf({{"LM02/good.tin", "good"}});
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << LocalHttpServer::Response{404, "no", {}, false, false} << DownloadText;
        // The body is a valid archive on purpose: it must not be installed when the status is a
        // redirect.
        QTest::newRow("redirect without a target")
            << LocalHttpServer::Response{302, zipOf({{"LM02/good.tin", "good"}}), {}, false, false}
            << DownloadText;
        QTest::newRow("garbage") << LocalHttpServer::Response{200, randomBytes(5000), {}, false, false}
                                 << OpenText;
        // A zip keeps its central directory at the end, so the first half arrives as a complete
        // reply but cannot be opened.
        QTest::newRow("truncated")
            << LocalHttpServer::Response{200, good.left(good.size() / 2), {}, false, false} << OpenText;
        // With no length announced, the 300000 bytes can only be checked against the 100000 limit
        // as they arrive.
        QTest::newRow("unknown length over the cap")
            << LocalHttpServer::Response{200, QByteArray(300000, 'z'), {}, false, true} << DownloadText;
    }

    void hostileReplies()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(QString, message);
        server.setResponse(ZipPath, response);
        LogCapture log;
        ProfileDownloader downloader;
        ProfileDownloader::Limits limits;
        limits.replyBytes = 100000;
        downloader.setLimits(limits);
        QCOMPARE(download(downloader), QStringLiteral("failed"));
        QCOMPARE(log.count(message), 1);
        QVERIFY(!QDir(folder()).exists());
        QVERIFY(!QFile::exists(ProfileDownloader::temporaryZipPath(LM02)));
        // One request only: a failed reply is not retried.
        QCOMPARE(server.requests(), QStringList{ZipPath});
    }

    void aStalledReplyFails()
    {
        server.setResponse(ZipPath, {200, randomBytes(1000), {}, true, false});
        LogCapture log;
        ProfileDownloader downloader;
        ProfileDownloader::Limits limits;
        // Has to stay well below ModelAnswerMs, or download() gives up first and returns "none".
        limits.stallMilliseconds = 200;
        downloader.setLimits(limits);
        QCOMPARE(download(downloader), QStringLiteral("failed"));
        QCOMPARE(log.count(DownloadText), 1);
        QVERIFY(!QDir(folder()).exists());
    }

    void followsARedirectOnTheSameServer()
    {
        server.setResponse(ZipPath,
                           {302, {}, server.baseAddress().toLatin1() + "/moved/LM02.zip", false, false});
        server.setResponse("/moved/LM02.zip", {200, zipOf({{"LM02/good.tin", "good"}}), {}, false, false});
        ProfileDownloader downloader;
        QCOMPARE(download(downloader), QStringLiteral("installed"));
        // Both requests are expected, in this order: the mirror first, then the target of the
        // redirect.
        QCOMPARE(server.requests(), (QStringList{ZipPath, "/moved/LM02.zip"}));
    }

    void cancellingASlowBodyIsSilent()
    {
        server.setResponse(ZipPath, {200, randomBytes(200000), {}, true, false, 5});
        LogCapture log;
        ProfileDownloader downloader;
        QSignalSpy installed(&downloader, &ProfileDownloader::downloadFinishedAndInstalled);
        QSignalSpy failed(&downloader, &ProfileDownloader::downloadFailed);
        QSignalSpy received(&downloader, &ProfileDownloader::downloalProgress);
        QSignalSpy total(&downloader, &ProfileDownloader::downloalProgressMax);
        // Called directly, as download() would wait for an ending signal that a cancelled download
        // does not send.
        downloader.downloadNewProfileFromProxy(LM02, 1);
        // The progress follows the body while the rest is still due.
        QVERIFY2(Velora::Test::waitFor(
                     [&] { return !received.isEmpty() && received.last().at(0).toInt() == 200000; },
                     Velora::Test::ModelAnswerMs),
                 Velora::Test::waited("!received.isEmpty() && received.last().at(0).toInt() == 200000",
                                      Velora::Test::ModelAnswerMs));
        QVERIFY(!total.isEmpty());
        // The maximum is the body plus 1048576, here 1248576, so receiving the whole body does not
        // yet fill the progress range.
        QCOMPARE(total.last().at(0).toInt(), 200000 + (1 << 20));
        for (const QList<QVariant>& step : received)
            QVERIFY(step.at(0).toInt() <= 200000);
        downloader.cancelCurrentDownload();
        QTest::qWait(100);
        QVERIFY(installed.isEmpty() && failed.isEmpty());
        // "Please download" occurs in all three failure texts, so one count rules them all out.
        QCOMPARE(log.count("Please download"), 0);
        QVERIFY(!QDir(folder()).exists());
        QCOMPARE(server.requests(), QStringList{ZipPath});
    }

    void cancelBeforeSendingSendsNothing()
    {
        ProfileDownloader downloader;
        // The timer fires once the event loop runs, after the next call has returned. The test
        // therefore holds only if that call does not send the request at once.
        QTimer::singleShot(0, &downloader, &ProfileDownloader::cancelCurrentDownload);
        downloader.downloadNewProfileFromProxy(LM02, 1);
        // The server answers only what reached it; give a sent request time to arrive.
        QTest::qWait(300);
        QCOMPARE(server.requests(), QStringList{});
    }

    void emptyAddressesSendNothingAndThePingIsSent()
    {
        {
            ProfileDownloader downloader;
            // None of the three calls may reach the server: two use mirror numbers without an
            // address, the last an unknown id with the working mirror.
            downloader.downloadNewProfileFromProxy(LM02, 0);
            downloader.downloadNewProfileFromProxy(LM02, 7);
            downloader.downloadNewProfileFromProxy(0x12345678, 1);
            QTest::qWait(300);
            QCOMPARE(server.requests(), QStringList{});
        }
        UserSettings().setValue(QLatin1String(SettingsKeys::PingAddress), server.baseAddress() + "/ping");
        {
            // Constructing the object is enough to send the ping; no download is started.
            ProfileDownloader downloader;
            QVERIFY2(Velora::Test::waitFor([&] { return server.requests() == QStringList{"/ping"}; },
                                           Velora::Test::ModelAnswerMs),
                     Velora::Test::waited("server.requests() == QStringList{\"/ping\"}",
                                          Velora::Test::ModelAnswerMs));
        }
        // Otherwise each downloader created later would ping the server and add to its request
        // list.
        UserSettings().remove(QLatin1String(SettingsKeys::PingAddress));
    }

    // The user is told that no address is set, and which setting of which file holds it.
    void anUnsetAddressIsToldWithItsSetting()
    {
        LogCapture log;
        ProfileDownloader downloader;
        QSignalSpy failed(&downloader, &ProfileDownloader::downloadFailed);
        downloader.downloadNewProfileFromProxy(LM02, 0);
        // Checked without waiting: the failure has to be signalled before the call returns.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toUInt(), uint(LM02));
        QCOMPARE(log.count(QStringLiteral("No download address is set")), 1);
        QCOMPARE(log.count(QStringLiteral("\"Downloads/MirrorUSA\" in ") + UserSettings().fileName()), 1);
        QVERIFY(!downloader.isDownloading());
    }

    void existingFolderAndPlantedLink()
    {
        server.setResponse(ZipPath, {200, zipOf({{"LM02/good.tin", "good"}}), {}, false, false});
        // A link planted at the temporary name is removed, not written through.
        const QString victim = TestEnvironment::scratchFolder("victim") + "/victim";
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly) && v.write("keep") == 4);
        // Closing flushes "keep" to disk, so the later read shows whether the download changed the
        // file behind the link.
        v.close();
        QVERIFY(QFile::link(victim, ProfileDownloader::temporaryZipPath(LM02)));
        {
            ProfileDownloader downloader;
            QCOMPARE(download(downloader), QStringLiteral("installed"));
        }
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("keep"));
        // Installed already: the folder is not touched again.
        LogCapture log;
        ProfileDownloader downloader;
        // The same valid archive is served again, so the failure comes from the folder that the
        // first download created.
        QCOMPARE(download(downloader), QStringLiteral("failed"));
        QCOMPARE(log.count(InstallText), 1);
        QCOMPARE(filesUnder(folder()), QStringList{folder() + "/good.tin"});
        QVERIFY(!QFile::exists(ProfileDownloader::temporaryZipPath(LM02)));
    }
};

// Runs with a QCoreApplication, which gives the network code and timers an event loop without
// needing a display. The .moc include is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestProfileDownloader)
#include "tst_profiledownloader.moc"
