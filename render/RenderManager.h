#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>

class QOffscreenSurface;
class QUuid;

namespace Velora {

class StateLock;

class SequenceItem;
struct t_OutputSettings;

// One export run on the render thread: the clips one after the other, each through its own
// renderer, with the per-clip statuses and the run's total frame progress for the render page.
class RenderManager : public QObject
{
    Q_OBJECT
public:
    RenderManager();
    ~RenderManager() override;

    void setJobs(std::unique_ptr<QList<const SequenceItem*>> jobs);
    void setSettings(std::unique_ptr<t_OutputSettings> settings);
    void setSurface(QOffscreenSurface* surface) { m_surface = surface; }
    // The Model's state lock, which the jobs' clips are read under (a command may change a clip
    // on the task thread while a run goes on); none in a run of clips the Model does not hold.
    void setStateLock(StateLock* lock) { m_stateLock = lock; }
    // The frame range of the run, announced before the thread starts.
    void computeTotals();

    // Cleared from the GUI thread to cancel; every renderer of the run reads it.
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    int framesDone() const { return m_framesDone; }
    int totalFrames() const { return m_totalFrames; }

    // The output's base name of a job in this run: the source file's base, or for a later clip
    // of the run whose base an earlier one took, the base with "_2", "_3"... (the first free),
    // so that a run never replaces what it wrote itself. Given in run order, so the same clips
    // get the same names in every run; the output-exists rule tests the name given.
    QString outputBaseName(const SequenceItem* job);
    // The movie file or sequence folder a job of this run writes.
    QString outputPath(const SequenceItem* job);
    // The output-exists rule: false when overwriting is off and the clip's output is there.
    bool outputAllowed(const SequenceItem* job);

    // Installs, once per process, the handler that names a fatal signal of the render thread
    // on the standard error before the signal takes its default course.
    static void installSignalHandler();

Q_SIGNALS:
    void totalProgressUpdated(int value);
    void totalProgressRangedChanged(int min, int max);
    void singleProgressUpdated(const QUuid* uuid, int value);
    // Before a job's first report: the movie file or sequence folder it writes or skips.
    void outputChosen(const QUuid* uuid, const QString& path);
    // A job's points and its file's length as the job took them.
    void rangeTaken(const QUuid* uuid, uint start, uint end, int frames);
    // After a job's failed report: why it failed, in plain text.
    void failureReason(const QUuid* uuid, const QString& reason);
    // After a job's done report: what it had to say of its source, in plain text.
    void exportNotice(const QUuid* uuid, const QString& notice);
    void finishedAll();

public Q_SLOTS:
    void run();
    void progressUpdated(const QUuid* uuid, int value);

private:
    std::unique_ptr<QList<const SequenceItem*>> m_jobs;
    int m_framesDone = 0;
    int m_totalFrames = 0;
    std::unique_ptr<t_OutputSettings> m_settings;
    QOffscreenSurface* m_surface = nullptr;
    StateLock* m_stateLock = nullptr;
    std::atomic<bool> m_running{true};
    // The base names given in this run, and to which job.
    QHash<const SequenceItem*, QString> m_baseNames;
    QSet<QString> m_takenNames;
};

} // namespace Velora
