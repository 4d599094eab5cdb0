/*
 * Fills records in two stages: the metadata thread answers what it can from the disk cache, and a
 * miss goes to the global pool to be decoded. Both ways end in finish(), which publishes the
 * result under the queue's lock, followed by the signals. A reread skips the queue and the cache
 * lookup and reports through reread() instead. Pool jobs use this object, so they are counted and
 * waitForLookups() must return before it is destroyed.
 */
#include "media/MetadataReader.h"

#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "platform/WindowsVersion.h"
#include "records/AssetMetadata.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace Velora {

MetadataReader::MetadataReader(MetadataQueue* queue, QWaitCondition* filled)
    : m_queue(queue), m_filled(filled), m_errorPlaceholder(QStringLiteral(":/images/error-placeholder"))
{
}

void MetadataReader::run()
{
    qDebug() << "MetadataReader thread ID" << QThread::currentThreadId();
    while (std::optional<AssetMetadata*> record = m_queue->pop())
        process(*record);
}

void MetadataReader::process(AssetMetadata* record)
{
    // Taken first: a file that changes while it is read is read again when it is next used.
    const SourceFileStamp stamp = SourceFileStamp::of(record->path);
    QImage thumbnail;
    // An unreadable file is written to the cache too, with valid false and the error picture, so
    // it can be a hit here and is then not decoded again while its modification text still
    // matches.
    if (m_cache.read(record, &thumbnail)) {
        finish(record, thumbnail, record->valid, stamp);
        emit recordFilled(record->id);
        emit shouldRefresh();
        return;
    }
    startLookup([this, record] { doItAll(record); });
}

void MetadataReader::startLookup(std::function<void()> lookup)
{
    {
        // Counted before the job is handed to the pool; otherwise waitForLookups() could see zero
        // while a job is still waiting to run.
        QMutexLocker lock(&m_queue->mutex());
        ++m_lookups;
    }
    QThreadPool::globalInstance()->start(QRunnable::create([this, lookup] {
        lookup();
        QMutexLocker lock(&m_queue->mutex());
        // The wake is sent with the lock held, so waitForLookups() cannot return, and the worker
        // be destroyed, before it is done.
        if (--m_lookups == 0)
            m_lookupsDone.wakeAll();
    }));
}

void MetadataReader::finish(AssetMetadata* record, const QImage& thumbnail, bool valid,
                            const SourceFileStamp& stamp)
{
    QMutexLocker lock(&m_queue->mutex());
    record->valid = valid;
    record->setThumbnail(thumbnail);
    record->queued = false;
    record->filled = true;
    // A scratch record carries the id of the shared one, so a reread replaces the stamp that
    // sourceState() compares with.
    m_stamps.insert(record->id, stamp);
    m_filled->wakeAll();
}

void MetadataReader::doItAll(AssetMetadata* record)
{
    {
        // Lookups still waiting on the pool when the service shuts down are not started.
        QMutexLocker lock(&m_queue->mutex());
        if (m_queue->isStoppedLocked()) {
            record->queued = false;
            return;
        }
    }
    // Taken anew, not passed on from process(): the file may have changed while the lookup waited
    // on the pool.
    const SourceFileStamp stamp = SourceFileStamp::of(record->path);
    QImage thumbnail;
    const bool valid = decode(record, &thumbnail);
    finish(record, thumbnail, valid, stamp);
    emit recordFilled(record->id);
    emit shouldRefresh();
}

// Takes over the scratch record: it is deleted here after a stop, or else handed on with reread().
void MetadataReader::startReread(AssetMetadata* scratch)
{
    startLookup([this, scratch] {
        {
            QMutexLocker lock(&m_queue->mutex());
            if (m_queue->isStoppedLocked()) {
                delete scratch;
                return;
            }
        }
        const SourceFileStamp stamp = SourceFileStamp::of(scratch->path);
        QImage thumbnail;
        const bool valid = decode(scratch, &thumbnail);
        // Nobody else has the scratch record; the lock is for the stamp.
        finish(scratch, thumbnail, valid, stamp);
        emit reread(scratch);
    });
}

bool MetadataReader::decode(AssetMetadata* record, QImage* thumbnail)
{
    auto reader = std::make_unique<WinSourceReader>(true);
    qDebug() << "New metadata to fill:" << record->path;
    bool valid = false;
    if (!reader->initializeFromMetadata(record)) {
        qWarning() << "Can't init Source Reader from:" << record->path;
    } else if (!reader->fillMetadata()) {
        qWarning() << "Can't fill metadata from file:" << record->path;
    } else {
        valid = true;
        const std::unique_ptr<Frame> frame(reader->takeCurrentFrame());
        const std::unique_ptr<QImage> image(frame ? frame->toImage() : nullptr);
        // The scaling brings the shorter side to 250: 1920x1080 becomes about 444x250, and
        // 1080x1920 about 250x444. Without an image the thumbnail stays null while the record is
        // still valid, which is the case MetadataManager::thumbnail() retries.
        if (image) {
            qDebug() << "Thumb exist";
            *thumbnail = image->copy();
            // Before Windows 8.1 Media Foundation gives the thumbnail frame at full size.
            if (windowsVersion() < WV_WINDOWS8_1) {
                *thumbnail = thumbnail->width() > thumbnail->height()
                                 ? thumbnail->scaledToHeight(250, Qt::FastTransformation)
                                 : thumbnail->scaledToWidth(250, Qt::FastTransformation);
            }
            // Every view and the cache take the thumbnail as it is shown, upright.
            *thumbnail = record->upright(*thumbnail);
        }
    }
    if (!valid)
        *thumbnail = m_errorPlaceholder;
    // The cache takes the record as the lookup left it; valid is part of it.
    {
        QMutexLocker lock(&m_queue->mutex());
        record->valid = valid;
    }
    // Outside the lock, since it writes to disk. The result is not needed: after a failed write
    // the file is simply decoded again next time.
    m_cache.write(record, thumbnail);
    reader->close();
    return valid;
}

// Zero is final only when no more lookups are being started, so the metadata thread has to have
// ended first.
void MetadataReader::waitForLookups()
{
    QMutexLocker lock(&m_queue->mutex());
    while (m_lookups > 0)
        m_lookupsDone.wait(&m_queue->mutex());
}

} // namespace Velora
