// One metadata-cache entry: the input's first byte gives the record's share of the rest, the
// remainder is the thumbnail file. The record is for a path that does not exist, whose
// modification text is empty, so a stored empty text matches.
#include "fuzz/FuzzSupport.h"
#include "media/MetadataCache.h"
#include "records/AssetMetadata.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    Fuzz::scratch();
    static const MetadataCache cache;
    const QByteArray input = Fuzz::bytesOf(data, size);
    const int recordBytes =
        input.isEmpty() ? 0 : int(qint64(uint8_t(input.at(0))) * (input.size() - 1) / 255);
    AssetMetadata record;
    record.path = QStringLiteral("/nonexistent/clip.mov");
    record.id = QCryptographicHash::hash(record.path.toUtf8(), QCryptographicHash::Md5);
    QDir().mkpath(QFileInfo(cache.recordPath(record.id)).path());
    if (!Fuzz::writeFile(cache.recordPath(record.id), input.mid(1, recordBytes)) ||
        !Fuzz::writeFile(cache.thumbnailPath(record.id), input.mid(1 + recordBytes)))
        return 0;
    QImage thumbnail;
    cache.read(&record, &thumbnail);
    return 0;
}
