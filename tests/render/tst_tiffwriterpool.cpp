#include "render/TiffWriterPool.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

using namespace Velora;

namespace {

// A picture that says which frame it is in every pixel.
QImage frame(int number)
{
    QImage picture(64, 36, QImage::Format_RGBA8888);
    picture.fill(QColor(number * 10, 255 - number * 10, number, 255));
    return picture;
}

QString fileOf(const QString& folder, int number)
{
    return QString("%1/shot.%2.tiff").arg(folder).arg(number, 6, 10, QLatin1Char('0'));
}

} // namespace

class TestTiffWriterPool : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // More pictures than the pool holds at once: write() waits for room, and every file ends up
    // with its own picture whatever thread wrote it.
    void writesEveryPicture()
    {
        QTemporaryDir folder;
        const int frames = 20;
        {
            TiffWriterPool pool(3);
            QCOMPARE(pool.threadCount(), 3);
            for (int i = 0; i < frames; ++i)
                pool.write(frame(i), fileOf(folder.path(), i));
            QVERIFY(pool.finish());
            QVERIFY(!pool.hasFailed());
        }
        for (int i = 0; i < frames; ++i) {
            QImage read(fileOf(folder.path(), i));
            QVERIFY2(!read.isNull(), qPrintable(fileOf(folder.path(), i)));
            QCOMPARE(read.convertToFormat(QImage::Format_RGBA8888), frame(i));
        }
    }

    // Pictures come back once written: each file still gets its own picture, a picture given
    // out again is one written before, and another size gets a new picture.
    void picturesComeBackOnceWritten()
    {
        QTemporaryDir folder;
        const int frames = 12;
        TiffWriterPool pool(2);
        // The high half of a cache key names the picture's data, whatever is drawn in it.
        const auto dataOf = [](const QImage& picture) { return picture.cacheKey() >> 32; };
        std::vector<qint64> written;
        for (int i = 0; i < frames; ++i) {
            QImage picture = pool.picture(64, 36, QImage::Format_RGBA8888);
            picture.fill(frame(i).pixelColor(0, 0));
            written.push_back(dataOf(picture));
            pool.write(std::move(picture), fileOf(folder.path(), i));
        }
        QVERIFY(pool.finish());
        for (int i = 0; i < frames; ++i)
            QCOMPARE(QImage(fileOf(folder.path(), i)).convertToFormat(QImage::Format_RGBA8888), frame(i));
        const QImage again = pool.picture(64, 36, QImage::Format_RGBA8888);
        QVERIFY(std::find(written.begin(), written.end(), dataOf(again)) != written.end());
        QVERIFY(std::set<qint64>(written.begin(), written.end()).size() < size_t(frames));
        const QImage larger = pool.picture(128, 72, QImage::Format_RGBA8888);
        QCOMPARE(larger.size(), QSize(128, 72));
    }

    // A file that cannot be written fails the sequence, names the file, and nothing given after
    // the failure is written.
    void firstFailureStopsTheRest()
    {
        QTemporaryDir folder;
        const QString missing = folder.path() + "/no such folder/shot.000001.tiff";
        TiffWriterPool pool(2);
        pool.write(frame(0), fileOf(folder.path(), 0));
        pool.write(frame(1), missing);
        QVERIFY(!pool.finish());
        QVERIFY(pool.hasFailed());
        QCOMPARE(pool.failedFile(), missing);
        pool.write(frame(2), fileOf(folder.path(), 2));
        QVERIFY(!pool.finish());
        QVERIFY(!QFile::exists(fileOf(folder.path(), 2)));
        QVERIFY(QFile::exists(fileOf(folder.path(), 0)));
    }

    // Destroying the pool waits for what it holds.
    void destructionWaitsForTheFiles()
    {
        QTemporaryDir folder;
        {
            TiffWriterPool pool(2);
            for (int i = 0; i < 6; ++i)
                pool.write(frame(i), fileOf(folder.path(), i));
        }
        for (int i = 0; i < 6; ++i)
            QVERIFY(!QImage(fileOf(folder.path(), i)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestTiffWriterPool)
#include "tst_tiffwriterpool.moc"
