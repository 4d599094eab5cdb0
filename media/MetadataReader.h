#pragma once

#include "media/MetadataCache.h"

#include <QList>
#include <QObject>

class QImage;
class QMutex;
class QWaitCondition;

namespace Velora {

class AssetMetadata;

// The metadata thread's worker: takes records off the service's queue, answers from the disk
// cache and hands misses to Qt's global thread pool, where a private reader decodes the file and
// its thumbnail. The queue, the records' flags and thumbnails are touched under the service's
// mutex, which is never held across a decode or a file access.
class MetadataReader : public QObject
{
    Q_OBJECT

public:
    // filled is woken whenever a record has been filled.
    MetadataReader(QList<AssetMetadata*>* queue, QMutex* mutex, QWaitCondition* condition,
                   QWaitCondition* filled);
    ~MetadataReader() override;

    // One lookup by decoding (runs on the pool).
    void doItAll(AssetMetadata* record);
    // Ends the loop (called with the service's mutex held, then the condition woken).
    void stopLocked() { m_running = false; }
    // Waits until no lookup this worker started is still running or waiting on the pool.
    void waitForLookups();

Q_SIGNALS:
    void shouldRefresh();

public Q_SLOTS:
    void run();

private:
    void process(AssetMetadata* record);
    // Under the mutex: the thumbnail (null for none), queued cleared, filled set.
    void finish(AssetMetadata* record, const QImage& thumbnail, bool valid);

    QList<AssetMetadata*>* m_queue;
    QMutex* m_mutex;
    QWaitCondition* m_condition;
    QWaitCondition* m_filled;
    MetadataCache m_cache;
    QImage* m_errorPlaceholder;
    bool m_running = true;
    // Lookups started on the pool and not yet finished, under m_mutex.
    int m_lookups = 0;
    QWaitCondition* m_lookupsDone;
};

} // namespace Velora
