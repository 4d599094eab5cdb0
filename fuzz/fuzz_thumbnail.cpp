// The bytes of one preset thumbnail as an exported group carries them.
#include "fuzz/FuzzSupport.h"
#include "presets/PresetsFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Velora::Fuzz::scratch();
    Velora::PresetsFileReader::decodeThumbnail(Velora::Fuzz::bytesOf(data, size));
    return 0;
}
