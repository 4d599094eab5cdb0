/*
 * Encodes pictures as TIFF files on several threads. write puts a picture in a bounded queue, a
 * thread in work takes it and saves it, and its memory goes to the spares that picture hands out
 * again. One mutex guards the queue, the spares, the busy count and the failure, and one condition
 * variable announces each change. The first failure empties the queue and makes later writes
 * return without effect.
 */
#include "render/TiffWriterPool.h"

#include <QDebug>
#include <QFile>
#include <QImageWriter>
#include <QThread>

#include <algorithm>

namespace Velora {

TiffWriterPool::TiffWriterPool(int threads)
{
    // Half the cores, between 1 and 4: 16 cores give 4 threads, and a single core gives 1, not 0.
    if (threads <= 0)
        threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    // One picture waiting for each thread besides the one it encodes: enough to keep them busy.
    m_capacity = size_t(threads);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

TiffWriterPool::~TiffWriterPool()
{
    // Waits for the queued pictures before the stop flag is set, so destroying the pool still
    // writes them.
    finish();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

// Spares of another size or format are dropped on the way. A reused picture still holds its old
// pixels, so the caller has to fill all of it.
QImage TiffWriterPool::picture(int width, int height, QImage::Format format)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_spares.empty()) {
        QImage spare = std::move(m_spares.back());
        m_spares.pop_back();
        if (spare.width() == width && spare.height() == height && spare.format() == format)
            return spare;
    }
    return QImage(width, height, format);
}

void TiffWriterPool::write(QImage picture, const QString& file)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Blocks the caller while the queue is full, which bounds the memory in use. A failure ends
    // the wait too, and the picture is then dropped.
    m_changed.wait(lock, [this] { return m_jobs.size() < m_capacity || !m_failedFile.isEmpty(); });
    if (!m_failedFile.isEmpty())
        return;
    m_jobs.push_back({std::move(picture), file});
    m_changed.notify_all();
}

bool TiffWriterPool::hasFailed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_failedFile.isEmpty();
}

bool TiffWriterPool::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough: the last pictures may still be in the threads' hands, which
    // m_busy counts.
    m_changed.wait(lock, [this] { return m_jobs.empty() && m_busy == 0; });
    return m_failedFile.isEmpty();
}

QString TiffWriterPool::failedFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failedFile;
}

QString TiffWriterPool::failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

QString TiffWriterPool::save(const QImage& picture, const QString& file)
{
    // The file's own error says why (a full disk, say); the image writer's only that it failed.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    QImageWriter writer(&out, "TIFF");
    writer.setQuality(100);
    const bool written = writer.write(picture);
    // Buffered bytes may reach the disk only here, so the file's error is read after the close.
    out.close();
    if (out.error() != QFileDevice::NoError)
        return out.errorString();
    return written ? QString() : writer.errorString();
}

void TiffWriterPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        // Woken with no job means stopping; a job still queued is written first.
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_busy;
        // A place in the queue is free, so a blocked write can go on.
        m_changed.notify_all();
        // Encoding runs without the lock, or the threads would work one at a time.
        lock.unlock();
        const QString failure = save(job.picture, job.file);
        const bool saved = failure.isEmpty();
        lock.lock();
        --m_busy;
        // Every picture in the pool's hands, queued or being written, can come back as a spare.
        if (m_spares.size() < m_capacity + m_threads.size())
            m_spares.push_back(std::move(job.picture));
        // Only the first failure is kept, as later ones may come from pictures that were already
        // being written.
        if (!saved && m_failedFile.isEmpty()) {
            qWarning() << "Can't write the image file" << job.file;
            m_failedFile = job.file;
            m_failure = failure;
            // A sequence with a missing frame is not finished: the rest is not written.
            m_jobs.clear();
        }
        m_changed.notify_all();
    }
}

} // namespace Velora
