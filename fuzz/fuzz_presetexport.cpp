// An exported preset group imported into a store: the reader, the UUID renewal and the
// thumbnails it brings. The group goes again so that the store stays small.
#include "fuzz/FuzzSupport.h"
#include "presets/PresetsManager.h"
#include "records/PresetGroup.h"

#include <QDir>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString folder = Fuzz::scratch() + QStringLiteral("/presets");
    static const bool made = QDir().mkpath(folder);
    static PresetsManager storeObject(folder);
    PresetsManager* store = made ? &storeObject : nullptr;
    if (!store)
        return 0;
    const QString path = Fuzz::scratch() + QStringLiteral("/export.vlpreset");
    if (!Fuzz::writeFile(path, Fuzz::bytesOf(data, size)))
        return 0;
    const int id = store->importPresetGroup(path);
    if (id >= 0)
        std::unique_ptr<PresetGroup>(store->takeGroup(id));
    return 0;
}
