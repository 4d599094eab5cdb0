// The data of a drop on the shot list, which any X client can offer: with the first byte even,
// Qt's item-view drag data; odd, the count-and-URLs format of the program's other windows.
#include "fuzz/FuzzSupport.h"
#include "ui/ShotDropData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    Fuzz::scratch();
    const QByteArray input = Fuzz::bytesOf(data, size);
    if (input.isEmpty())
        return 0;
    if (input.at(0) & 1)
        ShotDropData::urlsFromWindowsData(input.mid(1));
    else
        ShotDropData::urlsFromItemModelData(input.mid(1));
    return 0;
}
