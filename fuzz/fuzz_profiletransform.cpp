// A camera-profile transform file, as a download installs it, through its reader.
#include "film/FilmStockHelper.h"
#include "film/ProfileInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString path = Fuzz::dataRoot() + QStringLiteral("/Profiles/LM01/LM01_Fz.tin");
    if (!Fuzz::writeFile(path, Fuzz::dataFileOf(Fuzz::bytesOf(data, size), FilmStockHelper::LutBytes)))
        return 0;
    delete FilmStockHelper::instance()->readProfileTransform("Fz", int32_t(ProfileInfo::valueOfId("LM01")));
    return 0;
}
