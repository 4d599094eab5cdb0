#pragma once

// The tests that use it drive the Controller and the Model and add clips of ShotListClips.
#include "model/Controller.h"
#include "model/Model.h"
#include "tests/support/ShotListClips.h"

#include <QThread>

#include <memory>

namespace Velora::Test {

// The Model on a thread of its own and the Controller with its task thread, as the program
// assembles them. The test's thread plays the GUI thread.
class RunningSystem
{
public:
    RunningSystem();
    ~RunningSystem();

    Model* model() const { return m_model.get(); }
    Controller* controller() const { return m_controller.get(); }
    // Returns once the task thread has run everything queued and ended.
    void stopController();

    // Adds a clip and waits until it is current on the GUI side.
    void addCurrentClip(const ShotListClips& clips, int index = 0);

private:
    QThread m_modelThread;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<Controller> m_controller;
};

} // namespace Velora::Test
