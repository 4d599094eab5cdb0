#pragma once

#include "model/BaseTask.h"
#include "records/WorkQueue.h"

#include <QObject>

#include <memory>

namespace Velora {

class Model;

// The Controller's pending command records, oldest first; the queue owns what it holds.
using TaskQueue = WorkQueue<std::unique_ptr<BaseTask>>;

// Runs the Controller's queued command records through the Model, one at a time and in arrival
// order, on the Controller's task thread.
class TaskManager : public QObject
{
    Q_OBJECT
public:
    // The queue is the Controller's (not owned); stopping it ends run() once it is empty.
    TaskManager(Model* model, TaskQueue* queue);

public Q_SLOTS:
    // Takes records until the queue has been stopped and is empty.
    void run();

Q_SIGNALS:
    // After each record, once its notifications are on their way.
    void commandRun();

private:
    TaskQueue* m_queue;
    Model* m_model;
};

} // namespace Velora
