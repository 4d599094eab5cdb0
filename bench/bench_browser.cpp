// Milliseconds for the folder scanner to walk a folder of 1,000 small clips: cold (nothing in
// the metadata service or its disk cache) and again once every clip's record is filled.
#include "media/MetadataManager.h"
#include "ui/VLVideoScanner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <cstdio>

using namespace Velora;

namespace {

// Times one complete scan() call with a fresh scanner, counting rows from zero. The figure
// includes the work done in the connected lambda.
int scanMilliseconds(const QString& folder, int* rows)
{
    VLVideoScanner scanner(QDir(folder), nullptr, 1);
    *rows = 0;
    QObject::connect(&scanner, &VLVideoScanner::resultsReady,
                     [rows](int, const QList<QTreeWidgetItem*>& batch) {
                         *rows += batch.size();
                         // The batch's items belong to nobody else here, so they are freed as soon
                         // as they are counted.
                         qDeleteAll(batch);
                     });
    QElapsedTimer clock;
    clock.start();
    scanner.scan();
    return int(clock.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // Set before the application object exists, so that the first scan meets an empty cache folder
    // rather than the user's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath("cache")));
    QApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    const QString folder = root.filePath("clips");
    QDir().mkpath(folder);
    const QString first = folder + "/clip0000.mp4";
    // 0.2 s at 25 frames/s makes a clip of five tiny frames, which keeps the 1,000 files small.
    if (QProcess::execute("ffmpeg",
                          {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.2",
                           "-c:v", "libx264", "-y", first}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    // Adds clip0001 to clip0999, which with the first clip makes 1,000.
    for (int i = 1; i < 1000; ++i)
        QFile::copy(first, QStringLiteral("%1/clip%2.mp4").arg(folder).arg(i, 4, 10, QLatin1Char('0')));

    int rows = 0;
    const int cold = scanMilliseconds(folder, &rows);
    std::printf("cold scan of 1000 clips: %d ms, %d rows\n", cold, rows);
    MetadataManager* service = MetadataManager::instance();
    // Requests and waits for one clip at a time, outside either timed scan, so the filling does
    // not count towards the warm figure.
    for (const QFileInfo& clip : QDir(folder).entryInfoList(QDir::Files))
        service->waitUntilFilled(service->getMetadata(clip), 60000);
    const int warm = scanMilliseconds(folder, &rows);
    std::printf("warm scan of 1000 clips: %d ms, %d rows\n", warm, rows);
    MetadataManager::deleteInstance();
    return 0;
}
