/*
 * Runs the task thread that executes queued commands and turns the Model's notifications into
 * signals for the views. setModel has to come before startTaskThread, which does nothing without a
 * model; the worker then empties the queue on its own thread. What the Model emits there is queued
 * by Qt to this object's thread, so the relay slots and commandRun run on the GUI thread, in the
 * order of emission, and m_commandsOutstanding needs no lock. The relays keep no state and change
 * no value; only the render list needs a decision, as its ownership passes along with it.
 */
#include "model/Controller.h"

#include "media/MetadataManager.h"
#include "model/Model.h"
#include "model/TaskManager.h"

#include <QMetaMethod>

// The Controller's life cycle and task thread, and the Model's notifications relayed to the
// views; the views' requests are built in ControllerRequests.cpp.

namespace Velora {

Controller::Controller() : m_model(nullptr)
{
    // Done before setModel makes its connections: a queued signal can carry only argument types
    // that Qt's meta-type system knows.
    Model::registerNotificationTypes();
}

Controller::~Controller()
{
    // False when startTaskThread was not called or had no model; then there is no thread to wait
    // for.
    if (m_taskThread.isRunning()) {
        // The task thread runs every record queued before the stop, then ends.
        m_queue.stop();
        // quit only asks the thread's event loop to end, and the loop cannot return while
        // TaskManager::run is executing in it; stopping the queue first is what lets run finish.
        m_taskThread.quit();
        // Members are destroyed in reverse order, the queue before the TaskManager that was given
        // its address, so the thread must have ended before this destructor returns.
        m_taskThread.wait();
    }
}

// Meant to be called once. The Model's connections are not unique, so a second call with the same
// model would deliver each notification twice; only the MetadataManager connection, whose sender
// does not depend on the model, is guarded against that. The task thread uses the model through a
// plain pointer, so the model must outlive this object.
void Controller::setModel(Model* model)
{
    m_model = model;
    connect(model, &Model::shotListNeedRefresh, this, &Controller::updateShotLists);
    connect(model, &Model::currentClipChanged, this, &Controller::currentHasChanged);
    connect(model, &Model::viewNeedRefresh, this, &Controller::viewNeedUpdate);
    connect(model, &Model::resetListState, this, &Controller::resetAllShotLists);
    connect(model, &Model::unsavedChangesNoticed, this, &Controller::newUnsavedChanges);
    connect(model, &Model::finishSaving, this, &Controller::savingFinished);
    connect(model, &Model::presetsGroupChanged, this, &Controller::presetsGroupReadyFromModel);
    connect(model, &Model::presetsListChanged, this, &Controller::presetsListReadyFromModel);
    connect(model, &Model::presetsGroupChangedForDialog, this,
            &Controller::presetsGroupReadyFromModelForDialog);
    connect(model, &Model::presetsListChangedForDialog, this,
            &Controller::presetsListReadyFromModelForDialog);
    connect(model, &Model::presetsListChangedForWidget, this,
            &Controller::presetsListReadyFromModelForWidget);
    connect(model, &Model::presetNeedThumbnail, this, &Controller::presetNeedAThumbnail);
    connect(model, &Model::sequenceItemGotPreset, this, &Controller::sequenceItemRefreshPreset);
    connect(model, &Model::positionChanged, this, &Controller::currentPositionJustChanged);
    connect(model, &Model::presetRemoved, this, &Controller::presetRemovedFromModel);
    connect(model, &Model::longOperationBegin, this, &Controller::longOperationJustStartedFromModel);
    connect(model, &Model::longOperationEnded, this, &Controller::longOperationJustStopedFromModel);
    connect(model, &Model::presetGroupCreated, this, &Controller::newPresetGroupCreatedFromModel);
    connect(model, &Model::presetGroupRemoved, this, &Controller::presetGroupRemovedFromModel);
    connect(model, &Model::presetGroupRenamed, this, &Controller::presetGroupRenamedFromModel);
    connect(model, &Model::currentPresetsGroupDisplayedShouldRefresh, this,
            &Controller::currentPresetsGroupDisplayedNeedRefresh);
    connect(model, &Model::presetRenamed, this, &Controller::presetRenamedFromModel);
    connect(model, &Model::newPresetGroupSelected, this, &Controller::newGroupToSelect);
    connect(model, &Model::currentSettingsReset, this, &Controller::settingsHasBeenReset);
    connect(model, &Model::sourceAndOrStockChanged, this, &Controller::sourceAndOrStockChangedFromModel);
    connect(model, &Model::exposureAmountChanged, this, &Controller::exposureAmountChangedFromModel);
    connect(model, &Model::kelvinAmountChanged, this, &Controller::kelvinAmountChangedFromModel);
    connect(model, &Model::stockAmountChanged, this, &Controller::stockAmountChangedFromModel);
    connect(model, &Model::curveAmountChanged, this, &Controller::curveAmountChangedFromModel);
    connect(model, &Model::grainSizeChanged, this, &Controller::grainSizeChangedFromModel);
    connect(model, &Model::grainAmountChanged, this, &Controller::grainAmountChangedFromModel);
    connect(model, &Model::lowWheelChanged, this, &Controller::lowWheelChangedFromModel);
    connect(model, &Model::midWheelChanged, this, &Controller::midWheelChangedFromModel);
    connect(model, &Model::highWheelChanged, this, &Controller::highWheelChangedFromModel);
    connect(model, &Model::saturationAmountChanged, this, &Controller::saturationAmountChangedFromModel);
    connect(model, &Model::liftAmountChanged, this, &Controller::liftAmountChangedFromModel);
    connect(model, &Model::gammaAmountChanged, this, &Controller::gammaAmountChangedFromModel);
    connect(model, &Model::gainAmountChanged, this, &Controller::gainAmountChangedFromModel);
    connect(model, &Model::histogramSliderChanged, this, &Controller::histogramSliderChangedFromModel);
    connect(model, &Model::showOriginalChanged, this, &Controller::showOriginalStateChangedFromModel);
    connect(model, &Model::startPointChanged, this, &Controller::startingPointChangedFromModel);
    connect(model, &Model::endPointChanged, this, &Controller::endingPointChangedFromModel);
    connect(model, &Model::sequenceItemsReadyToBeRender, this, &Controller::sequenceItemsListReadyFromModel);
    // A clip file read again with another length: the project's clips of it follow.
    connect(MetadataManager::instance(), &MetadataManager::lengthChanged, this,
            &Controller::sourceLengthChanged, Qt::UniqueConnection);
}

void Controller::startTaskThread()
{
    // A second call changes nothing, and a call before setModel leaves the thread stopped, so it
    // can be repeated once a model is there.
    if (m_taskManager || !m_model)
        return;
    m_taskManager = std::make_unique<TaskManager>(m_model, &m_queue);
    m_taskManager->moveToThread(&m_taskThread);
    // The worker already belongs to the task thread, so run executes there and not on the caller's
    // thread. Both connections are made before the start, so neither signal can be missed.
    connect(&m_taskThread, &QThread::started, m_taskManager.get(), &TaskManager::run);
    connect(m_taskManager.get(), &TaskManager::commandRun, this, &Controller::commandRun);
    m_taskThread.start(QThread::InheritPriority);
}

StateLock* Controller::modelStateLock() const
{
    return m_model ? m_model->stateLock() : nullptr;
}

void Controller::commandRun()
{
    // Stops at 0. A count of -1 would be raised to 0 by the next request, and commandsRunning()
    // would answer false with a record still waiting.
    if (m_commandsOutstanding > 0)
        --m_commandsOutstanding;
}

// Like the other relays with record pointers, this passes the address and no copy. The task thread
// may be running a further command by the time a view gets it, so the view reads the record under
// modelStateLock.
void Controller::updateShotLists(Velora::SequenceItem* item, bool toDelete, int position)
{
    emit sequenceItemListShouldRefresh(item, toDelete, position);
}

void Controller::currentHasChanged(Velora::SequenceItem* newCurrent)
{
    emit currentShouldRefresh(newCurrent);
}

void Controller::viewNeedUpdate(Velora::ClipSettings* settings)
{
    emit viewShouldUpdate(settings);
}

void Controller::resetAllShotLists()
{
    emit listShouldReset();
}

void Controller::newUnsavedChanges()
{
    emit newUnsavedChangesNoticed();
}

void Controller::savingFinished(bool success)
{
    emit saveToFileFinished(success);
}

// The same kind of hash goes out through separate signals for the main view and the dialog, so an
// answer refreshes only the views connected for that purpose.
void Controller::presetsGroupReadyFromModel(const QHash<int, Velora::PresetGroup*>* groups)
{
    emit presetsGroupShouldRefresh(groups);
}

void Controller::presetsListReadyFromModel(const QHash<QUuid, Velora::Preset*>* presets)
{
    emit presetsListShouldRefresh(presets);
}

void Controller::presetsGroupReadyFromModelForDialog(const QHash<int, Velora::PresetGroup*>* groups)
{
    emit presetsGroupShouldRefreshForDialog(groups);
}

void Controller::presetsListReadyFromModelForDialog(const QHash<QUuid, Velora::Preset*>* presets)
{
    emit presetsListShouldRefreshForDialog(presets);
}

// The widget has a presets list of its own but no groups relay, unlike the dialog.
void Controller::presetsListReadyFromModelForWidget(const QHash<QUuid, Velora::Preset*>* presets)
{
    emit presetsListShouldRefreshForWidget(presets);
}

void Controller::presetNeedAThumbnail(const QByteArray& presetId)
{
    emit saveFrameForPresetThumbnail(presetId);
}

// Both ids are QByteArrays, so the compiler cannot catch a swap: the preset comes first, the clip
// second.
void Controller::sequenceItemRefreshPreset(const QByteArray& presetUUID, const QByteArray& sequenceItemUUID)
{
    emit sequenceItemShouldRefreshPreset(presetUUID, sequenceItemUUID);
}

void Controller::currentPositionJustChanged(int frame)
{
    emit currentPositionChanged(frame);
}

void Controller::presetRemovedFromModel(const QByteArray& presetId)
{
    emit presetShouldBeRemoved(presetId);
}

// Begins and ends are not counted here; each is passed on as it comes, so a view that must cope
// with nested operations has to count them itself.
void Controller::longOperationJustStartedFromModel()
{
    emit longOperationHasStarted();
}

void Controller::longOperationJustStopedFromModel()
{
    emit longOperationHasStoped();
}

void Controller::newPresetGroupCreatedFromModel(const Velora::PresetGroup* group)
{
    emit presetGroupShouldBeAdded(group);
}

void Controller::presetGroupRemovedFromModel(int groupId)
{
    emit presetGroupShouldBeRemoved(groupId);
}

void Controller::presetGroupRenamedFromModel(int groupId, const QString& name)
{
    emit presetGroupShouldBeRenamed(groupId, name);
}

// Carries no group id; the receiver has to know which group it is showing.
void Controller::currentPresetsGroupDisplayedNeedRefresh()
{
    emit currentPresetsGroupDisplayedShouldUpdate();
}

void Controller::presetRenamedFromModel(const QByteArray& id, const QString& name)
{
    emit presetShouldBeRenamed(id, name);
}

void Controller::newGroupToSelect(int id)
{
    emit presetGroupSelectionShouldChange(id);
}

// Hands over the whole settings record in one signal, where the relays below carry single values.
void Controller::settingsHasBeenReset(const Velora::ClipSettings* settings)
{
    emit clipSettingsShouldRefresh(settings);
}

// Both values come in one signal, which does not tell which of them changed.
void Controller::sourceAndOrStockChangedFromModel(uint source, const QString& stock)
{
    emit sourceAndStockShouldRefresh(source, stock);
}

// From here to showOriginalStateChangedFromModel the arguments are values. Qt copies even those
// passed by reference when it queues a signal, so they can be read without modelStateLock.
void Controller::exposureAmountChangedFromModel(float value)
{
    emit exposureAmountShouldRefresh(value);
}

void Controller::kelvinAmountChangedFromModel(float value)
{
    emit kelvinAmountShouldRefresh(value);
}

void Controller::stockAmountChangedFromModel(int value)
{
    emit stockAmountShouldRefresh(value);
}

void Controller::curveAmountChangedFromModel(int value)
{
    emit curveAmountShouldRefresh(value);
}

// The grain comes with its source and stock. Stock and grain are both QStrings, so their order
// matters.
void Controller::grainSizeChangedFromModel(uint source, const QString& stock, const QString& grain)
{
    emit grainShouldRefresh(source, stock, grain);
}

void Controller::grainAmountChangedFromModel(int value)
{
    emit grainAmountShouldRefresh(value);
}

// The three wheels share one payload type, so the signal alone tells which wheel the data belongs
// to; a crossed connection would still compile.
void Controller::lowWheelChangedFromModel(const Velora::ColorWheelData& value)
{
    emit lowWheelShouldRefresh(value);
}

void Controller::midWheelChangedFromModel(const Velora::ColorWheelData& value)
{
    emit midWheelShouldRefresh(value);
}

void Controller::highWheelChangedFromModel(const Velora::ColorWheelData& value)
{
    emit highWheelShouldRefresh(value);
}

void Controller::saturationAmountChangedFromModel(float value)
{
    emit saturationAmountShouldRefresh(value);
}

// As in the other value relays, nothing is compared with the previous value: an unchanged value is
// signalled again.
void Controller::liftAmountChangedFromModel(float value)
{
    emit liftAmountShouldRefresh(value);
}

void Controller::gammaAmountChangedFromModel(float value)
{
    emit gammaAmountShouldRefresh(value);
}

void Controller::gainAmountChangedFromModel(float value)
{
    emit gainAmountShouldRefresh(value);
}

void Controller::histogramSliderChangedFromModel(const Velora::HistogramSliderData& value)
{
    emit histogramSliderShouldRefresh(value);
}

void Controller::showOriginalStateChangedFromModel(bool value)
{
    emit showOriginalShouldRefresh(value);
}

// The clip id travels by pointer, so a queued signal carries the address and not the id. The QUuid
// has to stay alive until the views have handled the signal; the same holds for the ending point.
void Controller::startingPointChangedFromModel(const QUuid* clip, uint frame)
{
    emit startingPointShouldRefresh(clip, frame);
}

void Controller::endingPointChangedFromModel(const QUuid* clip, uint frame)
{
    emit endingPointShouldRefresh(clip, frame);
}

// Connect no more than one receiver that takes the list, since each connected slot gets the same
// pointer. Deleting it here frees the list alone: its elements are plain pointers, and the clips
// they point to are left as they are.
void Controller::sequenceItemsListReadyFromModel(QList<const SequenceItem*>* items)
{
    // The render page owns the list; with nobody listening it would be lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&Controller::rendererShouldStartRendering)))
        emit rendererShouldStartRendering(items);
    else
        delete items;
}

} // namespace Velora
