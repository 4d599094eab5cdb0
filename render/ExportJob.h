#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QOffscreenSurface;
class QUuid;

namespace Velora {

class SequenceItem;
class StateLock;
struct t_OutputSettings;

// One export of a queued clip, run on the calling thread (the render thread) as the render
// manager runs each of its jobs: a new renderer, initialize, the movie or the image run, then the
// renderer is deleted. A failed job reports the failed status and keeps a plain-text reason for
// its queue row.
class ExportJob : public QObject
{
    Q_OBJECT
public:
    // running: the run's flag, shared by every job of it; cleared to cancel.
    ExportJob(std::atomic<bool>* running, QOffscreenSurface* surface, QObject* parent = nullptr);

    // The lock the clip and its grade are copied under; none for a clip no Model holds.
    void setStateLock(StateLock* lock) { m_stateLock = lock; }
    // True when the clip was exported or the export was cancelled. baseName: the output's name
    // in the run (empty: the source file's base). A failed export leaves nothing it wrote.
    bool run(const SequenceItem* item, const t_OutputSettings* settings, const QString& baseName = QString());
    // Whether the last run got past initialize.
    bool initialized() const { return m_initialized; }
    // Why the last run failed; empty after a successful one.
    const QString& errorText() const { return m_errorText; }
    // What the last run, finished, had to say of its source (damage concealed); empty when nothing.
    const QString& notice() const { return m_notice; }

    // The surface every renderer of a run draws on (OpenGL 4.0 core); made on the GUI thread.
    static QOffscreenSurface* createSurface();

Q_SIGNALS:
    // The renderer's reports as they come (frames written or a RenderStatus), then the failed
    // status when the job fails.
    void progressUpdated(const QUuid* item, int status);
    // Before the first report: the points and the file's length the export works to, which a
    // file read again may have changed from the queue row's.
    void rangeTaken(const QUuid* item, uint start, uint end, int frames);

private:
    void fail(const SequenceItem* item, const QString& reason, const char* logText);
    // The clip's file as its record knows it: a gone file fails the job, a changed one is read
    // again before the export starts (*reread). False when the job ends here.
    bool sourceReady(const SequenceItem* item, bool* cancelled, bool* reread);

    std::atomic<bool>* m_running;
    QOffscreenSurface* m_surface;
    StateLock* m_stateLock = nullptr;
    bool m_initialized = false;
    QString m_errorText;
    QString m_notice;
};

} // namespace Velora
