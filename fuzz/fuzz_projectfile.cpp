// The project file reader over a whole document, as File > Open and the autosave hand it.
#include "fuzz/FuzzSupport.h"
#include "media/MetadataManager.h"
#include "model/ProjectFileReader.h"

#include <QBuffer>
#include <QThreadPool>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The clips' lookups end before the application does.
    static const bool ending =
        (Velora::Fuzz::scratch(), std::atexit(&Velora::MetadataManager::deleteInstance) == 0);
    if (!ending)
        return 0;
    QByteArray bytes = Velora::Fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Velora::ProjectFileReader reader;
    reader.read(&buffer);
    // The clips' lookups run on the pool: none may outlive its input and reach the exit.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
