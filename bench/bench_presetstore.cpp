// Prints how long a preset store of 50 groups of 40 presets takes to load from its folder and
// to save back to it, each with a thumbnail for every preset. Figures only; nothing is asserted.
#include "film/CameraListHelper.h"
#include "presets/PresetsManager.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "tools/DataRootGenerator.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace Velora;

namespace {

constexpr int Groups = 50;
constexpr int PresetsPerGroup = 40;
constexpr int Rounds = 3;

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    if (!DataRootGenerator::ensureDataRoot(&scratch))
        return 1;
    CameraListHelper::instance()->getXMLPath();
    qInstallMessageHandler(quietMessages);
    QTemporaryDir folder;
    {
        PresetsManager store(folder.path());
        fillStore(store);
    }
    double load = 0.0;
    double save = 0.0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto store = std::make_unique<PresetsManager>(folder.path());
        load += double(timer.nsecsElapsed()) / 1e6;
        if (store->getGroups()->size() != Groups)
            return 2;
        timer.restart();
        store->writePresetsToDisk();
        save += double(timer.nsecsElapsed()) / 1e6;
        store.reset();
    }
    printf("preset store of %d groups x %d presets (with thumbnails)\n", Groups, PresetsPerGroup);
    printf("load: %.1f ms\n", load / Rounds);
    printf("save: %.1f ms\n", save / Rounds);
    return 0;
}
