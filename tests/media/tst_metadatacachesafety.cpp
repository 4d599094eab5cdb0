// The metadata cache on a full disk keeps its entries whole, and a FIFO in place of an entry is
// a miss at once.
#include "media/MetadataCache.h"
#include "records/AssetMetadata.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

using namespace Velora;
using namespace Velora::Test;

// Writes cache entries, spoils the disk or the files under them and reads them back. Both tests
// point XDG_CACHE_HOME at a place of their own before they make the cache, so neither sees the
// other's entries.
class TestMetadataCacheSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_clip = TestEnvironment::scratchFolder(QStringLiteral("clips")) + QStringLiteral("/clip.mov");
        QFile file(m_clip);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not decoded here");
    }

    void fullDiskKeepsTheEntry()
    {
        // One MiB holds the first entry with ease: its picture is 160 * 90 * 4 = 57600 bytes.
        FullDisk disk(QStringLiteral("cache"), 1 << 20);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(disk.path()));
        const MetadataCache cache;
        AssetMetadata record = recordOf(m_clip);
        record.frames = 100;
        QImage thumbnail(160, 90, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        QVERIFY(cache.write(&record, &thumbnail));

        QVERIFY(disk.fill());
        record.frames = 200;
        QImage other(160, 90, QImage::Format_RGB32);
        other.fill(Qt::blue);
        QVERIFY(!cache.write(&record, &other));
        // Room is given back before the reading, so the result shows what the failed write left
        // behind.
        disk.release();

        // A fresh record, so that the 100 pictures must come from the cache. Count and colour both
        // have to be those of the first write; a mix of old and new would show here.
        AssetMetadata read = recordOf(m_clip);
        QImage picture;
        QVERIFY(cache.read(&read, &picture));
        QCOMPARE(read.frames, 100u);
        QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::red));
    }

    void specialFilesAreMisses()
    {
        qputenv("XDG_CACHE_HOME",
                QFile::encodeName(TestEnvironment::scratchFolder(QStringLiteral("fifo-cache"))));
        const MetadataCache cache;
        AssetMetadata record = recordOf(m_clip);
        QImage thumbnail(16, 9, QImage::Format_RGB32);
        thumbnail.fill(Qt::green);
        QVERIFY(cache.write(&record, &thumbnail));
        QVERIFY(QFile::remove(cache.thumbnailPath(record.id)));
        // Opening a FIFO for reading normally blocks until somebody writes to it, so a cache that
        // simply opened its entry would hang here instead of failing.
        QVERIFY(::mkfifo(QFile::encodeName(cache.thumbnailPath(record.id)).constData(), 0644) == 0);
        QImage picture;
        QVERIFY(!cache.read(&record, &picture));
        QVERIFY(QFile::remove(cache.recordPath(record.id)));
        QVERIFY(::mkfifo(QFile::encodeName(cache.recordPath(record.id)).constData(), 0644) == 0);
        QVERIFY(!cache.read(&record, &picture));
    }

private:
    // The id and the time follow from the file, so two calls describe the same cache entry as long
    // as the clip is not touched.
    static AssetMetadata recordOf(const QString& path)
    {
        AssetMetadata record;
        record.path = path;
        record.name = QFileInfo(path).fileName();
        record.id = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
        record.modified = QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return record;
    }

    QString m_clip;
};

QTEST_GUILESS_MAIN(TestMetadataCacheSafety)
#include "tst_metadatacachesafety.moc"
