#pragma once

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Velora {

// Writes the pictures of an image sequence as TIFF files on a few threads of its own, so that
// the render thread grades the next frame while earlier ones are encoded. It holds at most a
// bounded number of pictures: write() waits while that many are queued. The first file that
// cannot be written stops the writing of the rest. The pictures written are kept for picture()
// to give out again: new memory is slow to touch, and a 1080p picture is 8 MB.
class TiffWriterPool
{
public:
    // threads 0: half the cores, from 1 to 4.
    explicit TiffWriterPool(int threads = 0);
    // Waits for the files queued.
    ~TiffWriterPool();
    TiffWriterPool(const TiffWriterPool&) = delete;
    TiffWriterPool& operator=(const TiffWriterPool&) = delete;

    // A picture to fill and write: one written before when it has this size and format
    // (its pixels are those of the old file), else a new one.
    QImage picture(int width, int height, QImage::Format format);
    void write(QImage picture, const QString& file);
    // Whether a file could not be written (it is in failedFile).
    bool hasFailed() const;
    // Waits for every file queued; false when one could not be written.
    bool finish();
    QString failedFile() const;
    // Why that file could not be written, as the system says it.
    QString failure() const;
    int threadCount() const { return int(m_threads.size()); }

private:
    struct Job
    {
        QImage picture;
        QString file;
    };

    void work();
    // Writes one file; the reason when it fails, else an empty text.
    static QString save(const QImage& picture, const QString& file);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<QImage> m_spares;
    size_t m_capacity;
    int m_busy = 0;
    bool m_stopping = false;
    QString m_failedFile;
    QString m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace Velora
