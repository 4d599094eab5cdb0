// Prints how long a preset store of 50 groups of 40 presets takes to load from its folder and
// to save back to it, each with a thumbnail for every preset; and what importing a group of 20
// presets whose thumbnails are black 4096 x 4096 pictures costs (time, peak memory, the
// thumbnails folder's growth) and the start after it. Figures only; nothing is asserted.
#include "film/CameraListHelper.h"
#include "presets/PresetsFileWriter.h"
#include "presets/PresetsManager.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "tools/DataRootGenerator.h"

#include <QBuffer>
#include <QDataStream>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace Velora;

namespace {

// Together these give 50 x 40 = 2000 presets, each with a thumbnail; the printed times are means
// over the rounds.
constexpr int Groups = 50;
constexpr int PresetsPerGroup = 40;
constexpr int Rounds = 3;

// Lets through critical and fatal messages alone. main installs it after the data root is made, so
// messages from that step still go to Qt's default handler.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

// The ids returned by createNewGroup and createPreset tie the calls together: the group must exist
// before its presets, and a preset before its thumbnail. Exposure runs from 0 to 39 / 40 = 0.975,
// so the presets within a group differ.
void fillStore(PresetsManager& store)
{
    const QImage thumbnail = DataRootGenerator::thumbnailImage(1);
    ClipSettings settings;
    for (int g = 0; g < Groups; ++g) {
        const int id = store.createNewGroup(QStringLiteral("Group %1").arg(g))->getId();
        for (int p = 0; p < PresetsPerGroup; ++p) {
            settings.setExposure(float(p) / 40.0f);
            const QByteArray presetId = store.createPreset(&settings, id)->getId();
            store.setNewThumbnailForId(&thumbnail, presetId, false);
        }
    }
}

// The highest resident size the process has reached so far, which never falls when memory is
// freed. Linux gives ru_maxrss in kilobytes, so 204800 comes out as 200.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Sums file lengths through all subfolders, not disk blocks; a folder that doesn't exist gives 0.
qint64 bytesBelow(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// An exported group of 20 presets, each with the same black 4096 x 4096 PNG as its thumbnail.
QByteArray hugeThumbnailExport()
{
    constexpr int Presets = 20;
    PresetGroup group(0, QStringLiteral("Imported"));
    for (int p = 0; p < Presets; ++p) {
        auto* preset = new Preset;
        preset->setSettings(new ClipSettings);
        preset->setNumber(p + 1);
        group.addPreset(preset);
    }
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    // Written without thumbnails; they are spliced in below, in front of the closing tag.
    PresetsFileWriter().writeGroupToFile(&document, &group, false);
    QImage black(4096, 4096, QImage::Format_RGB32);
    black.fill(Qt::black);
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The layout QDataStream uses for a QImage that isn't null: a 32-bit 1, then the picture
        // as PNG. The stream writes nothing after this, so the PNG can be appended to the array
        // directly.
        stream << qint32(1);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QImageWriter(&png, "png").write(black);
        data.append(png.data());
    }
    QByteArray thumbnails = "<Thumbnails total-items=\"" + QByteArray::number(Presets) + "\">";
    for (const Preset* preset : *group.getPresets()) {
        thumbnails += "<Thumbnail><ThumbnailUUID>" + preset->getId() + "</ThumbnailUUID><ThumbnailDATA>" +
                      data.toBase64() + "</ThumbnailDATA></Thumbnail>";
    }
    // Carries the closing tag itself, because the replace below consumes the one in the document.
    thumbnails += "</Thumbnails></PresetGroup>";
    QByteArray bytes = document.data();
    return bytes.replace("</PresetGroup>", thumbnails);
}

void measureHugeThumbnailImport()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("huge.vlpresets"));
    {
        // The block closes the file, and so flushes it, before the import reads it. A failure to
        // open or write ends the measurement without printing figures.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(hugeThumbnailExport()) < 0)
            return;
    }
    const QString store = folder.filePath(QStringLiteral("store"));
    // Taken after the export was built, so it already covers that 4096 x 4096 x 4 byte picture, 64
    // MiB. The import's peak rises above it only if the import needs more.
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    {
        PresetsManager importer(store);
        importer.importPresetGroup(file);
    }
    // Read after the importer is destroyed, so its destructor counts towards the import.
    const double import = double(timer.nsecsElapsed()) / 1e6;
    const double importPeak = peakMegabytes();
    timer.restart();
    PresetsManager restarted(store);
    const double start = double(timer.nsecsElapsed()) / 1e6;
    printf("import of 20 presets with black 4096 x 4096 PNG thumbnails (%.1f MB file)\n",
           double(QFileInfo(file).size()) / 1e6);
    printf("import: %.1f ms, peak memory %.0f MB (%.0f MB before)\n", import, importPeak, before);
    printf("thumbnails folder: %.2f MB\n", double(bytesBelow(store + QStringLiteral("/thumbnails"))) / 1e6);
    printf("start with them: %.1f ms\n", start);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    if (!DataRootGenerator::ensureDataRoot(&scratch))
        return 1;
    CameraListHelper::instance()->getXMLPath();
    qInstallMessageHandler(quietMessages);
    // First, so that the process's peak memory is the import's.
    measureHugeThumbnailImport();
    QTemporaryDir folder;
    {
        PresetsManager store(folder.path());
        // The store is destroyed at the end of this block, and the rounds below load what it left
        // in the folder.
        fillStore(store);
    }
    double load = 0.0;
    double save = 0.0;
    double unchanged = 0.0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto store = std::make_unique<PresetsManager>(folder.path());
        load += double(timer.nsecsElapsed()) / 1e6;
        // Stops with exit code 2 before any figures if a load didn't bring back every group.
        if (store->getGroups()->size() != Groups)
            return 2;
        // A change in every group, so that each group file is written again.
        for (const PresetGroup* group : *store->getGroups())
            store->renamePreset((*group->getPresets()->begin())->getId(),
                                QStringLiteral("Round %1").arg(round));
        // Restarted after the renames, so their cost stays out of the save time. The name carries
        // the round number, so it differs from the previous round's.
        timer.restart();
        store->writePresetsToDisk();
        save += double(timer.nsecsElapsed()) / 1e6;
        // Nothing changes between the two writes, so this one measures a save with no work
        // pending.
        timer.restart();
        store->writePresetsToDisk();
        unchanged += double(timer.nsecsElapsed()) / 1e6;
        // Destroyed outside the timed spans, before the next round opens the same folder.
        store.reset();
    }
    printf("preset store of %d groups x %d presets (with thumbnails)\n", Groups, PresetsPerGroup);
    printf("load: %.1f ms\n", load / Rounds);
    printf("save, every group changed: %.1f ms\n", save / Rounds);
    printf("save, nothing changed: %.1f ms\n", unchanged / Rounds);
    return 0;
}
