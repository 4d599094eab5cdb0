// A project file opened through the loader, as File > Open does: its damaged-count and
// left-out-clip messages, and, with the first byte odd, a cancel after as many clips as the
// byte's upper bits say. Every clip handed on is taken, the rest freed by the loader.
#include "fuzz/FuzzSupport.h"
#include "media/MetadataManager.h"
#include "model/BaseTask.h"
#include "model/ProjectLoader.h"
#include "records/SequenceItem.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString path = Fuzz::scratch() + QStringLiteral("/opened.vlpf");
    const QByteArray input = Fuzz::bytesOf(data, size);
    const int control = input.isEmpty() ? 0 : quint8(input.at(0));
    if (!Fuzz::writeFile(path, input.mid(1)))
        std::abort();
    {
        ProjectLoader loader;
        int announced = 0;
        int loaded = 0;
        QList<SequenceItem*> clips;
        QObject::connect(&loader, &ProjectLoader::fileToBeLoaded, [&] { ++announced; });
        QObject::connect(&loader, &ProjectLoader::fileLoaded, [&] { ++loaded; });
        QObject::connect(&loader, &ProjectLoader::clipRead, [&](SequenceItem* item) {
            clips.append(item);
            if ((control & 1) && clips.size() > control >> 1)
                loader.cancel();
        });
        const bool done = loader.load(path);
        // A load that fails before the clearing hands nothing on; one that ends says so once.
        if (done != (loaded == 1) || (announced == 0 && !clips.isEmpty()) || announced > 1 ||
            loader.isLoading()) {
            fprintf(stderr, "load %d: announced %d, loaded %d, %d clips\n", int(done), announced, loaded,
                    int(clips.size()));
            std::abort();
        }
        for (SequenceItem* item : qAsConst(clips)) {
            MetadataManager::instance()->waitUntilFilled(item->getAsset());
            BaseTask::SequenceItemDeleter()(item);
        }
    }
    // As in the project file target: the lookups end with the service, before the next input.
    MetadataManager::deleteInstance();
    return 0;
}
