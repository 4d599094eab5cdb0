#include "model/TaskManager.h"

#include "model/Model.h"

#include <QDebug>
#include <QMutex>
#include <QWaitCondition>
#include <QWriteLocker>

namespace Velora {

TaskManager::TaskManager(Model* model)
    : m_queue(nullptr), m_mutex(nullptr), m_waitCondition(nullptr), m_model(model), m_running(true)
{
}

void TaskManager::setQueue(QList<BaseTask*>* queue, QMutex* mutex, QWaitCondition* waitCondition)
{
    m_queue = queue;
    m_mutex = mutex;
    m_waitCondition = waitCondition;
}

void TaskManager::run()
{
    qDebug("TaskManager is running");
    forever
    {
        QMutexLocker lock(m_mutex);
        while (m_running && m_queue->isEmpty())
            m_waitCondition->wait(m_mutex);
        // Whatever was queued before the stop still runs.
        if (m_queue->isEmpty())
            return;
        BaseTask* task = m_queue->takeFirst();
        lock.unlock();
        QWriteLocker state(m_model->stateLock());
        m_model->runCommands(task, Model::NewCommand);
    }
}

} // namespace Velora
