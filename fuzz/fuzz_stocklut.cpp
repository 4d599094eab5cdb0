// A stock LUT file of a camera profile through its reader and the reorder into texture order.
#include "film/FilmStockHelper.h"
#include "film/ProfileInfo.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString path = Fuzz::dataRoot() + QStringLiteral("/LUTS_V1/LMLUT01_Fz.bin");
    if (!Fuzz::writeFile(path, Fuzz::dataFileOf(Fuzz::bytesOf(data, size), FilmStockHelper::LutBytes)))
        return 0;
    std::free(FilmStockHelper::instance()->readStockLUT("Fz", int32_t(ProfileInfo::valueOfId("LM01"))));
    return 0;
}
