// The stored thumbnail file of a preset (a TIFF "<UUID>.vlthumb" below the presets folder), as
// the preset store loads it: read within its bounds, fitted to the thumbnails' size, a large one
// written again smaller, and handed to the views.
#include "fuzz/FuzzSupport.h"
#include "presets/PresetsManager.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    // Never destroyed: its last write would run after Qt's own statics are gone.
    static PresetsManager* const store = new PresetsManager(Fuzz::scratch() + QStringLiteral("/presets"));
    static const Preset* const preset =
        store->createPreset(nullptr, store->createNewGroup(QStringLiteral("Fuzz"))->getId());
    static const QString path = store->getThumbnailPath(&preset->getUuid(), true);
    static const bool made = QDir().mkpath(QFileInfo(path).absolutePath());
    if (!made || !Fuzz::writeFile(path, Fuzz::bytesOf(data, size)))
        return 0;
    store->loadThumbnail(preset);
    store->getThumbnailForId(preset->getId());
    return 0;
}
