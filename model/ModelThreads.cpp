/*
 * Moves the Model to its thread before starting that thread, and attaches it to the Controller
 * before the task thread can run a command.
 */
#include "model/ModelThreads.h"

#include "model/Controller.h"
#include "model/Model.h"

#include <QThread>

namespace Velora {

void startModelThread(Model* model, QThread* modelThread)
{
    model->moveToThread(modelThread);
    modelThread->start(QThread::InheritPriority);
}

void startModelThreads(Model* model, QThread* modelThread, Controller* controller)
{
    startModelThread(model, modelThread);
    controller->setModel(model);
    controller->startTaskThread();
}

} // namespace Velora
