// The project file reader over a whole document, as File > Open and the autosave hand it.
#include "fuzz/FuzzSupport.h"
#include "media/MetadataManager.h"
#include "model/ProjectFileReader.h"
#include "records/SequenceItem.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString scratch = Velora::Fuzz::scratch();
    QByteArray bytes = Velora::Fuzz::bytesOf(data, size);
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Velora::ProjectFileReader reader;
        reader.read(&buffer);
        // Each clip's lookup runs to its end, as when a project opens.
        for (const Velora::SequenceItem* item : reader.items())
            Velora::MetadataManager::instance()->waitUntilFilled(item->getAsset());
    }
    // The lookups pass from the service's queue to its thread and on to the pool, so an empty
    // pool does not prove them done: the service is ended, which stops and waits for the rest,
    // before the next input or the process's exit (whose statics they use).
    Velora::MetadataManager::deleteInstance();
    return 0;
}
