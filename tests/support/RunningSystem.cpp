/*
 * Assembles Model and Controller with startModelThreads and takes them down in the reverse
 * direction.
 */
#include "tests/support/RunningSystem.h"

#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelThreads.h"
#include "tests/support/EventWait.h"
#include "tests/support/ShotListClips.h"

#include <QSignalSpy>
#include <QTest>

namespace Velora::Test {

RunningSystem::RunningSystem() : m_model(new Model)
{
    m_controller = std::make_unique<Controller>();
    startModelThreads(m_model.get(), &m_modelThread, m_controller.get());
}

RunningSystem::~RunningSystem()
{
    // The Controller goes first, while the Model's thread still runs. The Model itself is
    // destroyed with the members, after wait() has seen its thread end.
    stopController();
    m_modelThread.quit();
    m_modelThread.wait();
}

void RunningSystem::stopController()
{
    m_controller.reset();
}

void RunningSystem::addCurrentClip(const ShotListClips& clips, int index)
{
    // The spy must exist before the clip is handed over, or an early signal would be missed.
    QSignalSpy current(controller(), &Controller::currentShouldRefresh);
    controller()->sequenceItemToBeAddedToShotList(clips.newClip(index));
    QVERIFY(current.wait(EventWaitMs));
}

} // namespace Velora::Test
