#pragma once

#include <QList>
#include <QObject>

#include <atomic>

class QOffscreenSurface;
class QUuid;

namespace Velora {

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

    // The manager takes over the list and the settings.
    void setJobs(QList<const SequenceItem*>* jobs);
    void setSettings(t_OutputSettings* settings);
    void setSurface(QOffscreenSurface* surface) { m_surface = surface; }
    // The frame range of the run, announced before the thread starts.
    void computeTotals();

    // Cleared from the GUI thread to cancel; every renderer of the run reads it.
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }
    int framesDone() const { return m_framesDone; }
    int totalFrames() const { return m_totalFrames; }

    // The output-exists rule: false when overwriting is off and the clip's output is there.
    bool outputAllowed(const SequenceItem* job) const;

    // Installs, once per process, the handler that names a fatal signal of the render thread
    // on the standard error before the signal takes its default course.
    static void installSignalHandler();

Q_SIGNALS:
    void totalProgressUpdated(int value);
    void totalProgressRangedChanged(int min, int max);
    void singleProgressUpdated(const QUuid* uuid, int value);
    void finishedAll();

public Q_SLOTS:
    void run();
    void progressUpdated(const QUuid* uuid, int value);

private:
    QList<const SequenceItem*>* m_jobs = nullptr;
    int m_framesDone = 0;
    int m_totalFrames = 0;
    t_OutputSettings* m_settings = nullptr;
    QOffscreenSurface* m_surface = nullptr;
    std::atomic<bool> m_running{true};
};

} // namespace Velora
