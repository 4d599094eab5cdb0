/*
 * Hands out one shared record per path at once and has it filled later. A lookup starts in either
 * getMetadata(), goes through insert() onto the queue, and is popped by the worker on its own
 * thread, whose signals come back as queued calls on this object's thread. A changed file takes
 * another route: recheckSource() gives the worker a scratch record, and takeReread() copies the
 * result over the shared one. Callers keep their pointers throughout, since a record is
 * overwritten in place and not replaced.
 */
#include "media/MetadataManager.h"

#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QModelIndex>
#include <QMutexLocker>
#include <QWidget>

#include <memory>

static void initializeMediaResources()
{
    // The images are compiled into the static library; their registration must be asked for.
    Q_INIT_RESOURCE(media_images);
}

namespace Velora {

namespace {

// Held by deleteInstance() while the destructor waits for the metadata thread and the pool
// lookups, so a lookup must not call instance(): it would wait for this mutex while the destructor
// waits for it.
QMutex s_instanceMutex;

} // namespace

MetadataManager* MetadataManager::s_instance = nullptr;

MetadataManager* MetadataManager::instance()
{
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance) {
        // Before the service's members load the images.
        initializeMediaResources();
        s_instance = new MetadataManager;
        // Views are repainted from the thread they live on, whichever thread asked first.
        if (QCoreApplication::instance())
            s_instance->moveToThread(QCoreApplication::instance()->thread());
        // Runs when the application object is destroyed. If the service has been deleted by then,
        // the routine finds a null pointer and the delete does nothing.
        qAddPostRoutine(&MetadataManager::deleteInstance);
    }
    return s_instance;
}

void MetadataManager::deleteInstance()
{
    QMutexLocker lock(&s_instanceMutex);
    delete s_instance;
    s_instance = nullptr;
}

MetadataManager::MetadataManager()
    : m_thumbnailPlaceholder(QStringLiteral(":/images/thumb-placeholder")),
      m_missingPlaceholder(QStringLiteral(":/images/error-placeholder")), m_worker(&m_queue, &m_filled)
{
    // The queued reread() connection stores its argument by type name, so the name registered here
    // has to match the signal's spelling, namespace included.
    qRegisterMetaType<Velora::AssetMetadata*>("Velora::AssetMetadata*");
    m_worker.moveToThread(&m_thread);
    // Connected before the thread starts, or run() would not be called. The worker has been moved
    // already, so run() executes on the metadata thread and occupies it until the queue stops.
    connect(&m_thread, &QThread::started, &m_worker, &MetadataReader::run);
    // Pool threads emit these signals as well as the metadata thread; the queued connections bring
    // the slots to this object's thread.
    connect(&m_worker, &MetadataReader::shouldRefresh, this, &MetadataManager::refreshViews,
            Qt::QueuedConnection);
    connect(&m_worker, &MetadataReader::recordFilled, this, &MetadataManager::recordFilled,
            Qt::QueuedConnection);
    connect(&m_worker, &MetadataReader::reread, this, &MetadataManager::takeReread, Qt::QueuedConnection);
    m_thread.start(QThread::InheritPriority);
}

MetadataManager::~MetadataManager()
{
    if (m_thread.isRunning())
        qDebug() << "Thread is still running";
    // The stop comes first: run() must return before the thread can reach the event loop that
    // quit() ends. Without it, wait() would not return.
    m_queue.stop();
    m_thread.quit();
    m_thread.wait();
    qDebug() << "Thread is dead now.";
    // Pool lookups can outlast the metadata thread and still write into their records, so they
    // have to end before the records are deleted.
    m_worker.waitForLookups();
    // The records live as long as the service: nothing reads them once it has gone.
    qDeleteAll(m_records);
    m_records.clear();
}

// Takes over the candidate: it becomes the record for its id, or is deleted in favour of the one
// already there. Callers must go on with the returned pointer. A known record keeps its old
// modification text even when the candidate's is newer; recheckSource() is what notices a changed
// file.
AssetMetadata* MetadataManager::insert(AssetMetadata* candidate)
{
    {
        QMutexLocker lock(&m_queue.mutex());
        if (AssetMetadata* known = m_records.value(candidate->id)) {
            delete candidate;
            return known;
        }
        // Queued and entered in the table under one lock, so the worker cannot pop a record that a
        // search by id would not find yet.
        m_queue.pushLocked(candidate);
        m_records.insert(candidate->id, candidate);
    }
    m_queue.wakeAll();
    return candidate;
}

AssetMetadata* MetadataManager::getMetadata(const QFileInfo& info)
{
    auto* candidate = new AssetMetadata;
    candidate->name = info.fileName();
    candidate->path = info.filePath();
    candidate->modified = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The path is hashed as given, not made canonical: a relative and an absolute spelling of one
    // file get two records.
    candidate->id = QCryptographicHash::hash(candidate->path.toUtf8(), QCryptographicHash::Md5);
    candidate->queued = true;
    return insert(candidate);
}

AssetMetadata* MetadataManager::getMetadata(const QModelIndex& index)
{
    auto* candidate = new AssetMetadata;
    candidate->name = index.data(Qt::DisplayRole).toString();
    candidate->path = index.data(SourcePathRole).toString();
    candidate->modified = index.data(ModifiedTextRole).toString();
    // Taken from the model as it is. It has to be the same hash of the path that the other
    // overload computes, or the file gets a second record.
    candidate->id = index.data(AssetIdRole).toByteArray();
    candidate->queued = true;
    return insert(candidate);
}

AssetMetadata* MetadataManager::metadataForId(const QByteArray& id)
{
    QMutexLocker lock(&m_queue.mutex());
    return m_records.value(id);
}

QImage MetadataManager::thumbnail(const QByteArray& id)
{
    {
        QMutexLocker lock(&m_queue.mutex());
        AssetMetadata* record = m_records.value(id);
        // The picture of a file that is gone would pass for a clip that can still be used.
        if (m_missing.contains(id))
            return m_missingPlaceholder;
        if (record && record->thumbnail())
            return *record->thumbnail();
        // This ends the retries. The first call after a lookup without a picture adds the id to
        // the set and queues the record; if that lookup brings none either, the next call returns
        // here. A reread removes the id again.
        if (!record || record->queued || m_thumbnailRetried.contains(id))
            return m_thumbnailPlaceholder;
        m_thumbnailRetried.insert(id);
        record->queued = true;
        m_queue.pushLocked(record);
    }
    m_queue.wakeAll();
    return m_thumbnailPlaceholder;
}

void MetadataManager::addView(QWidget* view)
{
    m_views.append(view);
}

// Copies what it needs under the lock and looks at the file after releasing it. Missing is
// reported even for a record without a stamp, because the existence test comes before the
// comparison.
MetadataManager::SourceState MetadataManager::sourceState(const AssetMetadata* record)
{
    if (!record)
        return SourceState::Unchanged;
    std::optional<SourceFileStamp> read;
    bool missing = false;
    QString path;
    {
        QMutexLocker lock(&m_queue.mutex());
        if (!record->filled)
            return SourceState::Unchanged;
        // A record the service did not read has nothing to be compared with.
        if (m_records.value(record->id) == record)
            read = m_worker.stampLocked(record->id);
        missing = m_missing.contains(record->id);
        path = record->path;
    }
    const SourceFileStamp now = SourceFileStamp::of(path);
    if (!now.exists())
        return SourceState::Missing;
    if (!read)
        return SourceState::Unchanged;
    // A file that was marked missing counts as changed even with an equal stamp, as when a drive
    // is unplugged and plugged in again. The reread that follows is what clears the mark.
    return missing || now != *read ? SourceState::Changed : SourceState::Unchanged;
}

MetadataManager::SourceState MetadataManager::recheckSource(AssetMetadata* record)
{
    const SourceState state = sourceState(record);
    if (state == SourceState::Missing && QThread::currentThread() == thread()) {
        bool found = false;
        {
            QMutexLocker lock(&m_queue.mutex());
            // Tested again because the lock was released in between. The mark also limits the
            // warning and the repaint to the first time the file is found gone.
            if (!m_missing.contains(record->id) && m_records.value(record->id) == record) {
                qWarning().noquote() << "The clip's file is missing:" << record->path;
                m_missing.insert(record->id);
                record->valid = false;
                found = true;
            }
        }
        // The lists show it missing too.
        if (found)
            refreshViews();
    }
    if (state != SourceState::Changed)
        return state;
    auto* scratch = new AssetMetadata;
    {
        QMutexLocker lock(&m_queue.mutex());
        // Another caller found the change first.
        if (!record->filled || m_records.value(record->id) != record)
            return state;
        // Clearing the flag claims the reread: later callers see Unchanged, and waitUntilFilled()
        // blocks until takeReread() has copied the new reading.
        record->filled = false;
        record->queued = true;
        scratch->id = record->id;
        scratch->name = record->name;
        scratch->path = record->path;
        scratch->queued = true;
    }
    scratch->modified =
        QFileInfo(scratch->path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qInfo().noquote() << "The clip's file changed; reading it again:" << scratch->path;
    m_worker.startReread(scratch);
    return state;
}

void MetadataManager::takeReread(AssetMetadata* scratch)
{
    const std::unique_ptr<AssetMetadata> owned(scratch);
    uint previousFrames = 0;
    {
        QMutexLocker lock(&m_queue.mutex());
        AssetMetadata* record = m_records.value(scratch->id);
        if (!record)
            return;
        // Saved before the copy overwrites it. A record of 240 frames whose file now has 300 gives
        // lengthChanged(id, 240, 300).
        previousFrames = record->frames;
        *record = *scratch;
        m_missing.remove(record->id);
        m_thumbnailRetried.remove(record->id);
        m_filled.wakeAll();
    }
    // An unreadable file has no length to follow.
    if (scratch->valid && scratch->frames != previousFrames)
        emit lengthChanged(scratch->id, previousFrames, scratch->frames);
    // Emitted with the lock released, because a directly connected receiver may call isFilled() or
    // thumbnail(), which take the same mutex.
    emit recordFilled(scratch->id);
    refreshViews();
}

bool MetadataManager::isMissing(const AssetMetadata* record)
{
    QMutexLocker lock(&m_queue.mutex());
    return record && m_missing.contains(record->id);
}

bool MetadataManager::isFilled(const AssetMetadata* record)
{
    QMutexLocker lock(&m_queue.mutex());
    return record && record->filled;
}

// Not for the service's thread while a reread is under way: takeReread() runs from that thread's
// event loop, so the wait would hold up the very call it waits for.
bool MetadataManager::waitUntilFilled(const AssetMetadata* record, unsigned long timeoutMs)
{
    QMutexLocker lock(&m_queue.mutex());
    const QDeadlineTimer deadline =
        timeoutMs == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(timeoutMs));
    // The condition is shared by all records, so a wake may be for another one. The deadline is
    // fixed beforehand: with 500 ms allowed, a wake after 200 ms leaves 300.
    while (record && !record->filled) {
        if (!m_filled.wait(&m_queue.mutex(), deadline))
            return record->filled;
    }
    return record != nullptr;
}

void MetadataManager::refreshViews()
{
    // Views may have been deleted since they registered; a repaint is asked for, not forced.
    for (const QPointer<QWidget>& view : qAsConst(m_views)) {
        if (view)
            view->update();
    }
}

} // namespace Velora
