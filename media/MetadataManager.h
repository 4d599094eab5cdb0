#pragma once

#include "media/MetadataReader.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <climits>

class QFileInfo;
class QModelIndex;
class QWidget;

namespace Velora {

class AssetMetadata;

// What every video file holds, for the whole program: one record per file, keyed by the MD5 of
// its path, handed out at once and filled in the background (from the disk cache, or by
// decoding on Qt's global thread pool). The service owns the records for as long as the process
// runs. Its queue, the records' queued and filled flags and their thumbnails are guarded by one
// mutex, which is never held across a decode or a file access.
class MetadataManager : public QObject
{
    Q_OBJECT

public:
    // Made on first use, from any thread; it lives on the application's main thread.
    static MetadataManager* instance();
    // Stops the metadata thread, waits for the lookups it started and deletes the service (it is
    // also called when the application object goes). The records stay.
    static void deleteInstance();

    AssetMetadata* getMetadata(const QFileInfo& info);
    // The record for a browser row: its display text, path (role 257), modification text (role
    // 260) and asset id (role 258).
    AssetMetadata* getMetadata(const QModelIndex& index);
    AssetMetadata* metadataForId(const QByteArray& id);
    // A copy of the record's thumbnail, the placeholder while there is none, or the error
    // picture while the record's file is missing.
    QImage thumbnail(const QByteArray& id);
    void addView(QWidget* view);

    // What a filled record's file is now against what its lookup read.
    enum class SourceState
    {
        Unchanged,
        // Gone, or no longer a regular file.
        Missing,
        // Another size or modification time, or back after it was missing.
        Changed,
    };
    // From any thread; a record not filled yet is Unchanged (its lookup reads the file as it is).
    SourceState sourceState(const AssetMetadata* record);
    // Before a clip is played or exported, from any thread. A changed file is read again by
    // decoding (never from the cache): the record is not filled until recordFilled comes, and
    // takes the new reading on the service's thread. On the service's thread a missing file also
    // makes the record unusable (valid cleared, isMissing) until the file is back.
    SourceState recheckSource(AssetMetadata* record);
    // Whether the record's file was found missing by recheckSource and has not been read since.
    bool isMissing(const AssetMetadata* record);

    // Read under the service's lock, for threads other than the lookup's.
    bool isFilled(const AssetMetadata* record);
    // Waits, without spinning, until the record has been filled; false on time-out.
    bool waitUntilFilled(const AssetMetadata* record, unsigned long timeoutMs = ULONG_MAX);

Q_SIGNALS:
    // On the service's thread, once the record of that id has been filled (again, when its
    // thumbnail is looked up once more).
    void recordFilled(const QByteArray& id);
    // On the service's thread, before recordFilled, when a changed file read again has another
    // frame count than its record had: the clips of it follow their file.
    void lengthChanged(const QByteArray& id, uint previousFrames, uint frames);

public Q_SLOTS:
    void refreshViews();

private:
    MetadataManager();
    ~MetadataManager() override;
    AssetMetadata* insert(AssetMetadata* candidate);
    // On the service's thread: the record takes a reread's reading.
    void takeReread(AssetMetadata* scratch);

    static MetadataManager* s_instance;

    QHash<QByteArray, AssetMetadata*> m_records;
    QImage m_thumbnailPlaceholder;
    QImage m_missingPlaceholder;
    // Its lock is the service's one lock, over records, queue, flags and thumbnails.
    MetadataQueue m_queue{MetadataQueue::OnStop::Discard};
    QWaitCondition m_filled;
    MetadataReader m_worker;
    QThread m_thread;
    QList<QPointer<QWidget>> m_views;
    // Records filled without a thumbnail are looked up once more, not at every repaint.
    QSet<QByteArray> m_thumbnailRetried;
    // Under the lock: the records whose files were found missing.
    QSet<QByteArray> m_missing;
};

} // namespace Velora
