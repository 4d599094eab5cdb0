/*
 * Runs the metadata service on real clips and checks the records it fills, the cache it leaves on
 * disk and how it notices changed files. A test asks for a record, waits until it is filled and
 * then reads its fields; deleting the service stands for the end of a program run, after which the
 * cache on disk is what remains. Whether a clip was decoded or answered from the cache is told by
 * counting one log message. The disk cache outlives single tests, so clips are copied to names of
 * their own.
 */
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestClips.h"

#include "media/MetadataManager.h"
#include "media/VideoFileTest.h"
#include "records/AssetMetadata.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Milliseconds a lookup may take at the most. It is unsigned long for waitUntilFilled and is cast
// where an int is needed.
constexpr unsigned long s_wait = 60000;

// Works out the record's id independently of the service: the MD5 of the path in UTF-8. The same
// path therefore always means the same cache entry, whatever the file holds.
QByteArray idOf(const QString& path)
{
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
}

// The first three hex digits of the id name three nested folders: an id of ab3f... lies at
// a/b/3/ab3f.... The thumbnail is next to it, with .vlthumb added.
QString cacheRecordPath(const QString& path)
{
    const QString hex = QString::fromLatin1(idOf(path).toHex());
    return QStandardPaths::standardLocations(QStandardPaths::CacheLocation).first() + "/" + hex[0] + "/" +
           hex[1] + "/" + hex[2] + "/" + hex;
}

// A copy of a clip under a name of its own, so that each test starts without a cache entry.
QString copyOf(const QString& clip, const QString& name)
{
    // QFile::copy does not overwrite, so a copy left from an earlier call has to go first.
    const QString copy = ClipFactory::folder() + "/" + name;
    QFile::remove(copy);
    QFile::copy(clip, copy);
    return copy;
}

// Starts the service afresh, as a new run of the program does; records of the earlier run are
// not seen.
AssetMetadata* lookUp(const QString& path)
{
    // getMetadata returns the record before it is filled, so its fields mean little until the wait
    // is over. The result of the wait is not passed on; callers check the fields.
    AssetMetadata* record = MetadataManager::instance()->getMetadata(QFileInfo(path));
    MetadataManager::instance()->waitUntilFilled(record, s_wait);
    return record;
}

// The next call of instance() makes a new service. Record pointers from before must not be used
// afterwards, which is why the tests look their clip up again.
void newRun()
{
    MetadataManager::deleteInstance();
}

// Counts its paint events and draws nothing, so a rise in the count shows that the widget was
// asked to repaint.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class TestMetadataService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row, so none of them starts with records held in memory
    // by the one before.
    void cleanup() { newRun(); }

    void fillsRecordsAndCachesThem()
    {
        const QString clip = copyOf(TestClips::h264Large(), "large.mp4");
        LogCapture log;
        // Asked for directly rather than through lookUp, since id and name have to be there before
        // the record is filled.
        AssetMetadata* record = MetadataManager::instance()->getMetadata(QFileInfo(clip));
        QCOMPARE(record->id, idOf(clip));
        QCOMPARE(record->name, QString("large.mp4"));
        QVERIFY(MetadataManager::instance()->waitUntilFilled(record, s_wait));
        QVERIFY(MetadataManager::instance()->isFilled(record));
        QVERIFY(record->valid);
        QVERIFY(!record->queued);
        QCOMPARE(record->width, 320);
        QCOMPARE(record->frames, 50u);
        // The shorter side is scaled to 250, so a 4:3 picture becomes 250 * 4 / 3 = 333 wide.
        QCOMPARE(MetadataManager::instance()->thumbnail(record->id).size(), QSize(333, 250));
        // The same file gives the same record and is not looked up again.
        QCOMPARE(MetadataManager::instance()->getMetadata(QFileInfo(clip)), record);
        QCOMPARE(MetadataManager::instance()->metadataForId(record->id), record);
        // Gives a second lookup, if one had been queued by mistake, time to reach the log before
        // the count.
        QTest::qWait(100);
        QCOMPARE(log.count("New metadata to fill:"), 1);

        QFile cached(cacheRecordPath(clip));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QDataStream stream(&cached);
        // Must be the version the cache writes with, or the fields could be read differently from
        // how they were stored.
        stream.setVersion(AssetMetadata::StreamVersion);
        AssetMetadata stored;
        stream >> stored;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(stored.path, clip);
        QCOMPARE(stored.frames, 50u);
        QCOMPARE(stored.modified, QFileInfo(clip).lastModified().toString("yyyy-MM-dd HH:mm:ss"));
        QImage thumbnail;
        // The format is named because the suffix .vlthumb tells Qt nothing about it.
        QVERIFY(thumbnail.load(cacheRecordPath(clip) + ".vlthumb", "BMP"));
        QCOMPARE(thumbnail.size(), QSize(333, 250));

        // The next run answers from the cache without decoding.
        newRun();
        // Forgets the first run's decoding, so the count below covers the second run alone.
        log.clear();
        AssetMetadata* again = lookUp(clip);
        QCOMPARE(log.count("New metadata to fill:"), 0);
        QCOMPARE(again->frames, 50u);
        QCOMPARE(again->stride, 640);
        QVERIFY(again->thumbnail());
        QCOMPARE(again->thumbnail()->size(), QSize(333, 250));
    }

    // Each row spoils the entry in one way, and all of them must lead to the same result: one new
    // decoding and a correct record.
    void cacheEntriesThatNoLongerFitAreDecodedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("file modified") << "touch";
        QTest::newRow("thumbnail deleted") << "thumbnail";
        QTest::newRow("record truncated") << "truncate";
        QTest::newRow("record of another file") << "garbage";
        // A record written before the colour matrix was part of it.
        QTest::newRow("record without a colour matrix") << "older";
        // And before the rotation was.
        QTest::newRow("record without a rotation") << "rotation";
        QTest::newRow("record naming another path") << "path";
    }
    void cacheEntriesThatNoLongerFitAreDecodedAgain()
    {
        QFETCH(QString, change);
        const QString clip = copyOf(TestClips::h264Aac(), "changing-" + change + ".mp4");
        // This first lookup writes the cache entry. The service is then deleted, so the next
        // lookup cannot be answered from memory.
        QVERIFY(lookUp(clip)->valid);
        newRun();
        const QString record = cacheRecordPath(clip);
        if (change == "touch") {
            QFile file(clip);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The cache keeps times to the second, so the change has to be larger than that; an
            // hour is beyond doubt.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                     QFileDevice::FileModificationTime));
        } else if (change == "thumbnail") {
            QVERIFY(QFile::remove(record + ".vlthumb"));
        } else if (change == "path") {
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QDataStream stream(&file);
            stream.setVersion(AssetMetadata::StreamVersion);
            AssetMetadata stored;
            stream >> stored;
            // The record stays well formed and differs in its path alone, so it can be refused
            // only by comparing the path with the one asked for.
            stored.path = ClipFactory::folder() + "/evil.mp4";
            // The old content is dropped before the record is written back, otherwise bytes of a
            // longer record could remain at the end.
            QVERIFY(file.seek(0) && file.resize(0));
            stream << stored;
            QCOMPARE(stream.status(), QDataStream::Ok);
        } else {
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray whole = file.readAll();
            file.resize(0);
            // The two newest fields are at the end, four bytes each: dropping 8 bytes removes
            // matrix and rotation, dropping 4 the rotation alone. The last case keeps the length
            // and replaces the content, so a check of the size would not notice it.
            file.write(change == "truncate"   ? whole.left(30)
                       : change == "older"    ? whole.chopped(8)
                       : change == "rotation" ? whole.chopped(4)
                                              : QByteArray(whole.size(), 'x'));
        }
        LogCapture log;
        AssetMetadata* again = lookUp(clip);
        // Exactly one decoding: 0 would mean that the spoilt entry was believed.
        QCOMPARE(log.count("New metadata to fill:"), 1);
        QCOMPARE(again->path, clip);
        QVERIFY(again->valid);
        QCOMPARE(again->frames, 100u);
        QCOMPARE(again->modified, QFileInfo(clip).lastModified().toString("yyyy-MM-dd HH:mm:ss"));
    }

    void unreadableFilesAreCachedAsInvalid()
    {
        const QString junk = ClipFactory::write("junk.mov", QByteArray(5000, 'j'));
        const QImage error(":/images/error-placeholder");
        // Without this check a missing resource would make the comparison below one between two
        // empty images.
        QVERIFY(!error.isNull());
        AssetMetadata* record = lookUp(junk);
        QVERIFY(!record->valid);
        // Filled means that the lookup is finished, not that it succeeded; a file that cannot be
        // decoded is filled and not valid.
        QVERIFY(record->filled);
        // Images of different formats never compare equal, so the placeholder is converted first.
        QCOMPARE(MetadataManager::instance()->thumbnail(record->id),
                 error.convertToFormat(QImage::Format_RGB32));
        newRun();
        LogCapture log;
        AssetMetadata* again = lookUp(junk);
        // The failure itself is cached, so a broken file is not decoded again in each run.
        QCOMPARE(log.count("New metadata to fill:"), 0);
        QVERIFY(!again->valid);
    }

    // The shorter side becomes 250 and the other follows: 250 * 320 / 180 = 444, upright or
    // across. The version column selects the environment the lookup runs under, and the size must
    // not depend on it.
    void thumbnailKeepsTheAspectRatio_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("16:9, Media Foundation") << "320x180" << QByteArray() << QSize(444, 250);
        QTest::newRow("16:9 before 8.1") << "320x180" << QByteArray("7") << QSize(444, 250);
        QTest::newRow("9:16 before 8.1") << "180x320" << QByteArray("7") << QSize(250, 444);
        QTest::newRow("square") << "100x100" << QByteArray() << QSize(250, 250);
    }
    void thumbnailKeepsTheAspectRatio()
    {
        QFETCH(QString, size);
        QFETCH(QByteArray, version);
        QFETCH(QSize, thumbnail);
        // Size and version are both part of the name. Two rows share the size 320x180, and under
        // one name the second could be answered from the cache of the first.
        const QString clip = ClipFactory::make(QString("shape-%1-%2.mp4").arg(size, QString(version)),
                                               ClipFactory::numberedVideo(size, "25", 1) +
                                                   QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"});
        qputenv("VELORA_WINDOWS_VERSION", version);
        AssetMetadata* record = lookUp(clip);
        // Unset before the first check, because a failing check leaves the function at once and
        // would pass the setting on to later tests.
        qunsetenv("VELORA_WINDOWS_VERSION");
        QVERIFY(record->valid);
        QCOMPARE(MetadataManager::instance()->thumbnail(record->id).size(), thumbnail);
    }

    // Suffix and content both have to fit. The suffix is compared without regard to case and only
    // its last part counts, so .mov.txt is refused although the content is a real clip. An empty
    // content column stands for a text file.
    void videoFileTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow(".mov") << "a.mov" << TestClips::proresPcm() << true;
        QTest::newRow(".MOV") << "b.MOV" << TestClips::proresPcm() << true;
        QTest::newRow(".MoV") << "c.MoV" << TestClips::proresPcm() << true;
        QTest::newRow(".mt2s") << "d.mt2s" << TestClips::transportStream() << true;
        QTest::newRow(".mov.txt") << "e.mov.txt" << TestClips::proresPcm() << false;
        QTest::newRow(".mkv") << "f.mkv" << TestClips::proresPcm() << false;
        QTest::newRow("text named .mp4") << "g.mp4" << QString() << false;
    }
    void videoFileTest()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(bool, expected);
        const QString path = content.isEmpty() ? ClipFactory::write(name, "text\n") : copyOf(content, name);
        QCOMPARE(VideoFileTest::isVideoFile(name, QFileInfo(path).absoluteFilePath()), expected);
    }

    void filesKnownToTheServiceNeedNoOpening()
    {
        const QString junk = ClipFactory::write("known.mov", "text\n");
        QVERIFY(!VideoFileTest::isVideoFile("known.mov", junk));
        // The return value is not needed: asking once makes the file known. The same text file
        // that was refused above is now accepted, and without waiting for its record to be filled.
        MetadataManager::instance()->getMetadata(QFileInfo(junk));
        QVERIFY(VideoFileTest::isVideoFile("known.mov", junk));
    }

    void refreshRepaintsLiveViews()
    {
        PaintCounter live;
        live.resize(40, 30);
        live.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live));
        auto* gone = new QWidget;
        MetadataManager::instance()->addView(&live);
        MetadataManager::instance()->addView(gone);
        // Deleted while still registered as a view. The service must have let go of it by the time
        // it repaints, or it would reach into freed memory.
        delete gone;
        // Lets the paints from showing the window pass, so that the count from zero belongs to the
        // lookup.
        QTest::qWait(50);
        live.paints = 0;
        lookUp(copyOf(TestClips::h264Silent(), "repaint.mp4"));
        QVERIFY2(waitFor([&] { return live.paints > 0; }, EventWaitMs),
                 waited("live.paints > 0", EventWaitMs));
    }

    // A clip's file changed, gone or back while the program runs: a change (another size or
    // modification time) is read again by decoding, never from the cache, whose entry still
    // matches the old time to the second; a gone file makes the record unusable until it is back.
    void sourceChangesAreSeen_data()
    {
        // State is what recheckSource must answer; width and valid are what the record holds in
        // the end. The first clip is 64 wide and its replacement 320, so the width shows which
        // file was read.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("valid");
        using State = MetadataManager::SourceState;
        QTest::newRow("untouched") << "" << int(State::Unchanged) << 64 << true;
        QTest::newRow("replaced by a larger clip") << "replace" << int(State::Changed) << 320 << true;
        QTest::newRow("replaced, keeping the old time")
            << "replace keeping time" << int(State::Changed) << 320 << true;
        QTest::newRow("touched") << "touch" << int(State::Changed) << 64 << true;
        // A missing file keeps the width of its last reading and loses only its validity.
        QTest::newRow("deleted") << "delete" << int(State::Missing) << 64 << false;
        QTest::newRow("a folder in its place") << "folder" << int(State::Missing) << 64 << false;
        QTest::newRow("deleted, then back") << "delete and restore" << int(State::Changed) << 64 << true;
    }
    void sourceChangesAreSeen()
    {
        QFETCH(QString, change);
        QFETCH(int, state);
        QFETCH(int, width);
        QFETCH(bool, valid);
        using State = MetadataManager::SourceState;
        // A name of its own: the cache knows times only to the second.
        const QString clip =
            copyOf(TestClips::h264Aac(), QString("changing-%1.mp4").arg(QTest::currentDataTag()));
        const QByteArray path = QFile::encodeName(clip);
        struct stat before = {};
        QCOMPARE(::stat(path.constData(), &before), 0);
        MetadataManager* service = MetadataManager::instance();
        AssetMetadata* record = lookUp(clip);
        QCOMPARE(record->width, 64);
        // The starting point: a file left alone is reported as unchanged, so later answers come
        // from the change made below.
        QCOMPARE(int(service->recheckSource(record)), int(State::Unchanged));

        if (change.startsWith("replace")) {
            QVERIFY(QFile::remove(clip));
            QVERIFY(QFile::copy(TestClips::h264Large(), clip));
        }
        if (change == "replace keeping time" || change == "touch") {
            // Puts the old times back on the replaced file, so that its size alone gives it away.
            // For a touch, the remainder keeps the nanoseconds in range without a carry: 999500000
            // becomes 500000, an earlier time but a different one within the same second.
            timespec times[2] = {before.st_atim, before.st_mtim};
            // A touch moves the time by a millisecond only: within the cache's second.
            if (change == "touch")
                times[1].tv_nsec = (times[1].tv_nsec + 1000000) % 1000000000;
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        if (change.startsWith("delete") || change == "folder")
            QVERIFY(QFile::remove(clip));
        if (change == "folder")
            QVERIFY(QDir().mkdir(clip));
        if (change == "delete and restore") {
            // The service has to see the file gone before it returns; otherwise this row would be
            // a plain replacement.
            QCOMPARE(int(service->recheckSource(record)), int(State::Missing));
            QVERIFY(service->isMissing(record));
            QVERIFY(QFile::copy(TestClips::h264Aac(), clip));
        }

        // The first filling's notice arrives with the next events.
        QCoreApplication::processEvents();
        QSignalSpy filled(service, &MetadataManager::recordFilled);
        // Starts after the first filling, so that the decoding counted below is the one caused by
        // the change.
        LogCapture log;
        QCOMPARE(int(service->recheckSource(record)), state);
        if (state == int(State::Changed)) {
            // Unfilled until the new reading arrives, and not read twice meanwhile.
            QVERIFY(!service->isFilled(record));
            // The first recheck has already taken note of the new size and time, so asking again
            // must not start a second reading.
            QCOMPARE(int(service->recheckSource(record)), int(State::Unchanged));
            QVERIFY2(waitFor([&] { return service->isFilled(record); }, int(s_wait)),
                     waited("service->isFilled(record)", int(s_wait)));
            QVERIFY(filled.contains({record->id}));
            // A count of 0 would mean that the old cache entry was used, which for a touch still
            // matches to the second.
            QCOMPARE(log.count("New metadata to fill:"), 1);
        }
        QVERIFY(service->isFilled(record));
        QCOMPARE(record->width, width);
        QCOMPARE(record->valid, valid);
        QCOMPARE(service->isMissing(record), state == int(State::Missing));
        // Changed is an answer given once, by the recheck. Afterwards the state is 0 again unless
        // the file is missing.
        QCOMPARE(int(service->sourceState(record)), int(state == int(State::Missing) ? state : 0));
        // Clears away the folder of the one row that made it, as QFile::remove in copyOf could
        // not. For a regular file rmdir fails and does nothing.
        QDir().rmdir(clip);
    }

    void shutdownWithQueuedLookupsDoesNotHang()
    {
        // Forty different names make forty lookups, and nothing waits for them, so the service is
        // deleted while work is likely to be still queued.
        for (int i = 0; i < 40; ++i)
            MetadataManager::instance()->getMetadata(
                QFileInfo(copyOf(TestClips::h264Aac(), QString("many-%1.mp4").arg(i))));
        QElapsedTimer timer;
        timer.start();
        newRun();
        QVERIFY2(timer.elapsed() < EventWaitMs, qPrintable(QString::number(timer.elapsed())));
    }
};

// The full application is needed here, unlike in tests without a window, because
// refreshRepaintsLiveViews shows a widget.
QTEST_MAIN(TestMetadataService)
#include "tst_metadataservice.moc"
