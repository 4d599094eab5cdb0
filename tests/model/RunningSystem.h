#pragma once

#include "model/Controller.h"
#include "model/Model.h"
#include "tests/model/ShotListClips.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace Velora::Test {

// The Model on a thread of its own and the Controller with its task thread, as the program
// assembles them. The test's thread plays the GUI thread.
class RunningSystem
{
public:
    RunningSystem() : m_model(new Model)
    {
        m_model->moveToThread(&m_modelThread);
        m_modelThread.start();
        m_controller = std::make_unique<Controller>();
        m_controller->setModel(m_model.get());
        m_controller->startTaskThread();
    }

    ~RunningSystem()
    {
        stopController();
        m_modelThread.quit();
        m_modelThread.wait();
    }

    Model* model() const { return m_model.get(); }
    Controller* controller() const { return m_controller.get(); }
    // Returns once the task thread has run everything queued and ended.
    void stopController() { m_controller.reset(); }

    // Adds a clip and waits until it is current on the GUI side.
    void addCurrentClip(const ShotListClips& clips, int index = 0)
    {
        QSignalSpy current(controller(), &Controller::currentShouldRefresh);
        controller()->sequenceItemToBeAddedToShotList(clips.newClip(index));
        QVERIFY(current.wait());
    }

private:
    QThread m_modelThread;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<Controller> m_controller;
};

} // namespace Velora::Test
