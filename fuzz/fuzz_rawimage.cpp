// A raw image file through its reader.
#include "film/RawImage.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString path = Fuzz::scratch() + QStringLiteral("/image.bin");
    // The path is the same for every input, so a failed write ends the run before the reader can
    // meet an earlier input's bytes.
    if (!Fuzz::writeFile(path, Fuzz::bytesOf(data, size)))
        return 0;
    bool ok = false;
    RawImage image(&ok, path.toStdString());
    return 0;
}
