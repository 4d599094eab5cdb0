#pragma once

#include <QList>
#include <QObject>

class QMutex;
class QWaitCondition;

namespace Velora {

class BaseTask;
class Model;

// Runs the Controller's queued command records through the Model, one at a time and in arrival
// order, on the Controller's task thread.
class TaskManager : public QObject
{
    Q_OBJECT
public:
    explicit TaskManager(Model* model);

    // The Controller's queue, its mutex and wait condition; not owned.
    void setQueue(QList<BaseTask*>* queue, QMutex* mutex, QWaitCondition* waitCondition);
    // Guarded by the queue's mutex.
    bool isRunning() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

public Q_SLOTS:
    // Takes records until running is cleared and the queue is empty.
    void run();

private:
    QList<BaseTask*>* m_queue;
    QMutex* m_mutex;
    QWaitCondition* m_waitCondition;
    Model* m_model;
    bool m_running;
};

} // namespace Velora
