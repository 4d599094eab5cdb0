// A grain plate from the data root, cut and scaled into a grain map and normalised; the
// input's first byte picks the map's width.
#include "film/GrainMap.h"
#include "film/RawImage.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString path = [] {
        QDir().mkpath(Fuzz::dataRoot() + QStringLiteral("/Resources"));
        return Fuzz::dataRoot() + QStringLiteral("/Resources/CP35.bin");
    }();
    if (size < 1 || !Fuzz::writeFile(path, Fuzz::bytesOf(data + 1, size - 1)))
        return 0;
    bool ok = false;
    const std::unique_ptr<RawImage> plate(loadGrainPlate("CP35", &ok));
    if (!plate || !ok)
        return 0;
    GrainMap map(plate.get(), 1 + uint32_t(data[0]) * 4);
    if (map.isScaled() && map.allocate())
        map.normalize(1.0);
    return 0;
}
