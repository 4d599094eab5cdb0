// A preset group document through the group file reader, as the store reads its own files.
#include "fuzz/FuzzSupport.h"
#include "presets/PresetsFileReader.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Velora::Fuzz::scratch();
    QByteArray bytes = Velora::Fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Velora::PresetsFileReader reader;
    reader.read(&buffer);
    return 0;
}
