// Every reader of a file from outside (the data root's film files, preset group files,
// thumbnails, the metadata cache) meets what is no file of its format at once, with its own
// message: a FIFO with no writer (which would block the open), a link to a device that never ends,
// a folder, and a file larger than the format can hold (which would fill the memory).
#include "film/FilmStockHelper.h"
#include "film/LogConverter.h"
#include "film/RawImage.h"
#include "media/MetadataCache.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/BoundedFile.h"
#include "records/BoundedImageReader.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

const int32_t OT01 = 0x3130544F;
const QByteArray CacheId("0123456789abcdef");

QString owned(QString* path)
{
    const std::unique_ptr<QString> holder(path);
    return holder ? *holder : QString();
}

// Makes the special entry at path; for an oversized file, a sparse one of largest + 1 bytes.
bool make(const QString& path, const QString& kind, qint64 largest)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    QDir(path).removeRecursively();
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0644) == 0;
    if (kind == QLatin1String("device"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(largest + 1);
}

} // namespace

class TestOutsideFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestEnvironment::writeDataRoot()); }

    void refusedAtOnce_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        const QStringList kinds{"fifo", "device", "folder", "oversized"};
        for (const char* reader : {"stock LUT", "camera transform", "grain curve", "grain plate",
                                   "CV/log table", "preset group", "thumbnail", "metadata cache"}) {
            for (const QString& kind : kinds)
                QTest::newRow(qPrintable(QLatin1String(reader) + QLatin1String(", ") + kind))
                    << reader << kind;
        }
    }
    void refusedAtOnce()
    {
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        const QString scratch = TestEnvironment::scratchFolder(
            QStringLiteral("outside/") + QString(QTest::currentDataTag()).replace('/', '-'));
        FilmStockHelper* stocks = FilmStockHelper::instance();
        const qint64 lutFile = FilmStockHelper::LutBytes + FilmStockHelper::TailSize;
        // Each reader: where it reads, the most its format holds, the read (true when something
        // was read) and the start of its message, which names the file.
        QString path;
        qint64 largest = 0;
        std::function<bool()> read;
        QString message;
        if (reader == "stock LUT") {
            path = owned(stocks->dataFilePath("5207", OT01, true));
            largest = lutFile;
            read = [&] {
                float* lut = stocks->readStockLUT("5207", OT01);
                std::free(lut);
                return lut != nullptr;
            };
            message = "Film data file not read:";
        } else if (reader == "camera transform") {
            path = owned(stocks->dataFilePath("5207", OT01, false));
            largest = lutFile;
            read = [&] {
                return std::unique_ptr<QByteArray>(stocks->readProfileTransform("5207", OT01)) != nullptr;
            };
            message = "Film data file not read:";
        } else if (reader == "grain curve") {
            path = owned(stocks->grainCurvePath("5207"));
            largest = FilmStockHelper::GrainCurveBytes + FilmStockHelper::TailSize;
            read = [&] { return std::unique_ptr<QByteArray>(stocks->readGrainCurve("5207")) != nullptr; };
            message = "Film data file not read:";
        } else if (reader == "grain plate") {
            path = scratch + QStringLiteral("/CP35.bin");
            largest = FilmStockHelper::LargestDataFile;
            read = [&] {
                bool ok = false;
                RawImage plate(&ok, path.toStdString());
                return ok;
            };
            message = "Film data file not read:";
        } else if (reader == "CV/log table") {
            path = scratch + QLatin1Char('/') + QLatin1String(LogConverter::cvToLogFileName());
            largest = LogConverter::TableFileBytes;
            read = [&] { return LogConverter().readTables(scratch + QLatin1Char('/')); };
            message = "Missing or incomplete CV/log table:";
        } else if (reader == "preset group") {
            path = scratch + QStringLiteral("/group.vlpreset");
            largest = 256 << 20;
            read = [&] {
                return PresetsManager(scratch + QStringLiteral("/store/")).importPresetGroup(path) >= 0;
            };
            message = "Something wen't wrong when trying to open presets file";
        } else if (reader == "thumbnail") {
            path = scratch + QStringLiteral("/p.vlthumb");
            largest = 1 << 20;
            read = [&] {
                return !BoundedImageReader("tiff", QSize(512, 512)).readFile(path, largest).isNull();
            };
            message = "Picture not read:";
        } else {
            qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch + QStringLiteral("/cache")));
            path = MetadataCache().recordPath(CacheId);
            largest = 1 << 20;
            read = [&] {
                AssetMetadata asked;
                asked.id = CacheId;
                QImage thumbnail;
                return MetadataCache().read(&asked, &thumbnail);
            };
            // A miss, said by no one: the clip is read again.
        }
        QVERIFY(!path.isEmpty());
        QVERIFY(make(path, kind, largest));
        const QString reason = kind == "folder" ? QStringLiteral("It is a folder, not a file.")
                               : kind == "oversized"
                                   ? QStringLiteral("It holds %1 bytes, more than").arg(largest + 1)
                                   : QStringLiteral("It is not a regular file.");
        if (!message.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QRegularExpression::escape(message) + ".*" +
                                                    QRegularExpression::escape(QFileInfo(path).fileName()) +
                                                    ".*" + QRegularExpression::escape(reason)));
        // A FIFO's open that waited for a writer would hold the test here until its time ran out.
        QVERIFY(!read());
        QFile::remove(path);
        QDir(path).removeRecursively();
    }

    // A regular file under a lease is read once its holder lets go, not refused as unreadable
    // (the metadata cache would take it for a miss, a preset group would be skipped).
    void aLeasedFileIsReadWhenItsLeaseGoes()
    {
        const QString path = TestEnvironment::scratchFolder(QStringLiteral("outside/leased")) + "/leased.bin";
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("held") == 4);
        }
        // The lease's break is told by SIGIO, which would end the test.
        std::signal(SIGIO, SIG_IGN);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            ::close(fd);
            QSKIP("this file system gives no leases");
        }
        QByteArray bytes;
        QString failure;
        std::atomic<bool> done{false};
        bool read = false;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            read = BoundedFile::read(path, 1024, &bytes, &failure);
            done = true;
        }));
        reader->start();
        // The reader's open starts the break; the holder lets go only then.
        QVERIFY2(Velora::Test::waitFor([fd] { return ::fcntl(fd, F_GETLEASE) != F_WRLCK; },
                                       Velora::Test::ModelAnswerMs),
                 Velora::Test::waited("the reader's open to break the lease", Velora::Test::ModelAnswerMs));
        QVERIFY2(!done, "the read ended while the lease was held");
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
        QVERIFY(reader->wait(Velora::Test::ModelAnswerMs));
        QVERIFY2(read, qPrintable(failure));
        QCOMPARE(bytes, QByteArray("held"));
    }
};

QTEST_MAIN(TestOutsideFiles)
#include "tst_outsidefiles.moc"
