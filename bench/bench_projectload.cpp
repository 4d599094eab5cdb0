// Prints how long a project file of 1,000 clips takes to load: the parse alone, and the whole
// load through the Controller until the Model holds every clip. The clips name files that do
// not exist, so the metadata lookups they start end at once. Figures only; nothing is asserted.
#include "film/CameraListHelper.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelThreads.h"
#include "model/ProjectFileReader.h"
#include "model/ProjectFileWriter.h"
#include "model/ProjectLoader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tools/DataRootGenerator.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Velora;

namespace {

constexpr int Clips = 1000;
constexpr int Rounds = 3;

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug, info and warning messages are dropped. Qt still aborts after a fatal one, once this
    // has returned.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

bool writeProject(const QString& folder, const QString& path)
{
    // The items get bare pointers to these records, so the vector must keep them until the items
    // are deleted below.
    std::vector<std::unique_ptr<AssetMetadata>> assets;
    QList<SequenceItem*> items;
    for (int i = 0; i < Clips; ++i) {
        auto asset = std::make_unique<AssetMetadata>();
        asset->path = QStringLiteral("%1/clips/clip%2.mov").arg(folder).arg(i);
        asset->id = QCryptographicHash::hash(asset->path.toUtf8(), QCryptographicHash::Md5);
        auto* settings = new ClipSettings;
        // Runs from -0.75 to 0.70 in steps of 0.05 and starts again every 30 clips: clip 0 gets
        // -0.75, clip 29 gets 0.70, clip 30 gets -0.75.
        settings->setExposure(float(i % 30) / 20.0f - 0.75f);
        items.append(new SequenceItem(asset.get(), settings, uint(i % 7), 250));
        assets.push_back(std::move(asset));
    }
    QFile file(path);
    bool written =
        file.open(QIODevice::WriteOnly) && ProjectFileWriter(false, &items, items.first()).writeToXML(&file);
    // Runs whether or not the write succeeded, and before the records go at the return.
    for (SequenceItem* item : items)
        BaseTask::SequenceItemDeleter()(item);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // Must come before the application object and the catalogue, so that a lookup of the variable
    // finds the temporary folder.
    qputenv("PROGRAMDATA", QFile::encodeName(root.path()));
    QApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    if (!DataRootGenerator(root.path()).writeCatalogue())
        return 1;
    // The result is not used: the call puts the cost of the helper's first use outside the timed
    // rounds.
    CameraListHelper::instance()->getXMLPath();
    const QString path = root.filePath(QStringLiteral("thousand.vlpf"));
    if (!writeProject(root.path(), path))
        return 1;
    printf("project of %d clips: %lld bytes\n", Clips, QFile(path).size());

    for (int round = 1; round <= Rounds; ++round) {
        QElapsedTimer timer;
        QFile file(path);
        // Opened before the timer starts, so the parse figure leaves out the opening.
        file.open(QIODevice::ReadOnly);
        timer.start();
        ProjectFileReader reader;
        const bool read = reader.read(&file);
        const double parseMs = timer.nsecsElapsed() / 1e6;

        QThread modelThread;
        Model model;
        auto controller = std::make_unique<Controller>();
        startModelThreads(&model, &modelThread, controller.get());
        // Restarted once the threads are set up, so that only the load and the emptying of the
        // queue count.
        timer.restart();
        const bool loaded = ProjectLoader(controller.get()).load(path);
        // Runs everything still queued, then ends the task thread.
        controller.reset();
        const double loadMs = timer.nsecsElapsed() / 1e6;
        modelThread.quit();
        // A QThread must not be destroyed while it runs. The wait also lets this thread read the
        // model's shot list below without a race.
        modelThread.wait();
        // A failed parse or load is only marked in this line; the remaining rounds still run and
        // the exit code stays 0.
        printf("round %d: parse %.1f ms (%d clips%s), whole load %.1f ms (%d clips in the model%s)\n", round,
               parseMs, int(reader.items().size()), read ? "" : ", failed", loadMs,
               int(model.shotList().size()), loaded ? "" : ", failed");
    }
    return 0;
}
