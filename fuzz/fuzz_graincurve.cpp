// A stock's grain curve file through the curve loader.
#include "film/FilmStockHelper.h"
#include "film/GrainCurve.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    // Runs once, since each input overwrites the same file; writeFile creates no folders, so
    // Resources has to exist first.
    static const QString path = [] {
        QDir().mkpath(Fuzz::dataRoot() + QStringLiteral("/Resources"));
        return Fuzz::dataRoot() + QStringLiteral("/Resources/Fz.emoGrain");
    }();
    // A stored input too short for a curve still reaches the loader.
    if (!Fuzz::writeFile(path, Fuzz::dataFileOf(Fuzz::bytesOf(data, size), FilmStockHelper::GrainCurveBytes)))
        return 0;
    GrainCurve("Fz").load();
    return 0;
}
