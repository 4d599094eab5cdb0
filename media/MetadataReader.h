#pragma once

#include "media/MetadataCache.h"
#include "media/SourceFileStamp.h"
#include "records/WorkQueue.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QWaitCondition>

#include <functional>
#include <optional>

namespace Velora {

class AssetMetadata;

// Records waiting for a lookup. Its lock is the service's one lock: it also guards the records'
// flags and thumbnails and the lookup count. A stop leaves what is still queued.
using MetadataQueue = WorkQueue<AssetMetadata*>;

// The metadata thread's worker: takes records off the service's queue, answers from the disk
// cache and hands misses to Qt's global thread pool, where a private reader decodes the file and
// its thumbnail. The queue, the records' flags and thumbnails are touched under the service's
// mutex, which is never held across a decode or a file access.
class MetadataReader : public QObject
{
    Q_OBJECT

public:
    // The service's queue; filled is woken whenever a record has been filled (both not owned).
    MetadataReader(MetadataQueue* queue, QWaitCondition* filled);

    // One lookup by decoding (runs on the pool).
    void doItAll(AssetMetadata* record);
    // Reads a changed file again on the pool, by decoding and never from the cache, into a
    // record of its own, which reread() then hands over (from any thread).
    void startReread(AssetMetadata* scratch);
    // Under the queue's lock: the file as the record of that id was read from; none for a
    // record this worker never read.
    std::optional<SourceFileStamp> stampLocked(const QByteArray& id) const
    {
        const auto found = m_stamps.constFind(id);
        return found == m_stamps.constEnd() ? std::nullopt : std::optional<SourceFileStamp>(*found);
    }
    // Waits until no lookup this worker started is still running or waiting on the pool.
    void waitForLookups();

Q_SIGNALS:
    void shouldRefresh();
    // A record has been filled (from the cache or by decoding).
    void recordFilled(const QByteArray& id);
    // A reread's record, filled; the receiver owns it.
    void reread(Velora::AssetMetadata* scratch);

public Q_SLOTS:
    void run();

private:
    void process(AssetMetadata* record);
    // Runs the lookup on the pool, counted.
    void startLookup(std::function<void()> lookup);
    // Decodes the record's file into it and writes the cache; false when it cannot be read.
    bool decode(AssetMetadata* record, QImage* thumbnail);
    // Under the mutex: the thumbnail (null for none), queued cleared, filled set, the file's stamp.
    void finish(AssetMetadata* record, const QImage& thumbnail, bool valid, const SourceFileStamp& stamp);

    MetadataQueue* m_queue;
    QWaitCondition* m_filled;
    MetadataCache m_cache;
    const QImage m_errorPlaceholder;
    // Lookups started on the pool and not yet finished, under the queue's lock.
    int m_lookups = 0;
    QWaitCondition m_lookupsDone;
    // Under the queue's lock: each record's file as it was read, taken before the read.
    QHash<QByteArray, SourceFileStamp> m_stamps;
};

} // namespace Velora
