// A camera catalogue file through the tag scanner, and a lookup in what it read.
#include "film/CameraListHelper.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString folder = Fuzz::scratch() + QStringLiteral("/catalogue/");
    static const bool made = QDir().mkpath(folder);
    if (!made || !Fuzz::writeFile(folder + QStringLiteral("cameraList_v001.xml"), Fuzz::bytesOf(data, size)))
        return 0;
    CameraListHelper catalogue(folder);
    if (catalogue.load())
        catalogue.getProfile(0x3130544F);
    return 0;
}
