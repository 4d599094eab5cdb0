#pragma once

#include "model/Controller.h"
#include "model/Model.h"
#include "records/SequenceItem.h"

#include <QReadLocker>
#include <QSignalSpy>
#include <QThread>

#include <memory>

namespace Velora::Test {

// The Model on a thread of its own behind a running Controller; stopped in order on every exit.
class RunningProject
{
public:
    RunningProject()
    {
        m_model.moveToThread(&m_modelThread);
        m_modelThread.start();
        m_controller->setModel(&m_model);
        m_controller->startTaskThread();
    }
    ~RunningProject()
    {
        m_controller.reset();
        m_modelThread.quit();
        m_modelThread.wait();
    }
    RunningProject(const RunningProject&) = delete;
    RunningProject& operator=(const RunningProject&) = delete;

    Controller* controller() const { return m_controller.get(); }
    const Model& model() const { return m_model; }
    QReadWriteLock* lock() const { return m_controller->modelStateLock(); }

    // Once every request sent so far has run and its reports have arrived: the position request
    // records nothing and comes back last.
    bool settle()
    {
        QSignalSpy echo(controller(), &Controller::currentPositionChanged);
        controller()->positionChangedFromUI(++m_requests);
        return echo.wait(30000);
    }
    QList<SequenceItem*> shotList() const
    {
        QReadLocker locker(lock());
        return m_model.shotList();
    }
    // The UUID and path of each clip, as the lists' rows should show them.
    QStringList keys() const
    {
        QStringList lines;
        for (const SequenceItem* item : shotList())
            lines << item->getUuid().toString() + ' ' + item->getAsset()->path;
        return lines;
    }

private:
    int m_requests = 0;
    QThread m_modelThread;
    Model m_model;
    std::unique_ptr<Controller> m_controller = std::make_unique<Controller>();
};

} // namespace Velora::Test
