#include "model/TaskManager.h"

#include "model/Model.h"

#include <QDebug>

namespace Velora {

TaskManager::TaskManager(Model* model, TaskQueue* queue) : m_queue(queue), m_model(model) {}

void TaskManager::run()
{
    qDebug("TaskManager is running");
    // Whatever was queued before the stop still runs.
    while (std::optional<std::unique_ptr<BaseTask>> task = m_queue->pop()) {
        m_model->runQueuedCommand(std::move(*task));
        emit commandRun();
    }
}

} // namespace Velora
