#pragma once

#include "model/BaseTask.h"
#include "model/TaskManager.h"
#include "records/ClipSettings.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/PresetsTransfer.h"
#include "records/SequenceItem.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

namespace Velora {

class Model;
class StateLock;

// The only door between the views and the project model. Requests become command records on a
// queue that the task thread runs through the Model in arrival order; the Model's notifications
// come back here on the GUI thread and go on to the views.
class Controller : public QObject
{
    Q_OBJECT
public:
    Controller();
    // Runs what is still queued, then stops the task thread.
    ~Controller() override;

    // Connects every notification of the model; the model is not owned.
    void setModel(Model* model);
    // Creates the queue and its worker and starts the task thread.
    void startTaskThread();

    // Held for reading (through ModelReadLock) while a view reads records handed out by
    // notifications, so that no command writes them meanwhile; never across a call that waits
    // for the task thread (the destructor). Null until a model is attached.
    StateLock* modelStateLock() const;
    // True from a request until the task thread has run every record queued so far.
    bool commandsRunning() const { return m_commandsOutstanding > 0; }

public Q_SLOTS:
    // Requests of the views: each queues one command record.
    void undoTriggered();
    void redoTriggered();
    void groupOfCommandsTriggered(bool beginning);
    void shotToBeAddedToShotList(const QString& path, bool toCheck);
    void shotToBeDeletedFromShotList(const QByteArray& sequenceItemId);
    void shotToBeSelectedForPlayback(const QByteArray& sequenceItemId);
    void defaultProfileChangedFromUI(uint profile);
    void newFileToLoad(const QString& path);
    void newFileLoaded();
    void saveProjectToXMLFile(const QString& path);
    // The metadata service read a clip file again and found another frame count.
    void sourceLengthChanged(const QByteArray& assetId, uint previousFrames, uint frames);
    void importPresetGroupFromUI(const QString& path);
    void exportPresetGroupFromUI(int groupId, const QString& path);
    void sequenceItemToBeAddedToShotList(Velora::SequenceItem* item);
    void savePresetFromUI(int groupId);
    void newPresetGroupFromUI(const QString& name);
    void presetGroupRenamedFromUI(int groupID, const QString& name);
    void presetDeletedFromUI(const QByteArray& presetId);
    void presetNameEditedFromUI(const QByteArray& presetId, const QString& name);
    void presetGroupsNeeded();
    void presetsListNeededForGroup(int groupID);
    void presetGroupsNeededByDialog();
    void presetsListNeededForGroupByDialog(int groupID);
    void presetsListNeededForGroupByWidget(int groupID);
    void newPresetAppliedFromUI(const QByteArray& presetId, const QByteArrayList& sequenceItemIds);
    void presetsMovedFromUI(const Velora::PresetsTransfer& transfer);
    void presetsCopiedFromUI(const Velora::PresetsTransfer& transfer);
    void positionChangedFromUI(int frame);
    void resetAllSettingsFromUI();
    void sourceTypeChangedFromUI(uint profile);
    void sourceTypeChangedForAllFromUI(uint profile);
    void exposureAmountChangedFromUI(float value);
    void kelvinAmountChangedFromUI(float value);
    void stockTypeChangedFromUI(const QString& stock);
    void stockAmountChangedFromUI(int value);
    void curveAmountChangedFromUI(int value);
    void grainSizeChangedFromUI(const QString& grain);
    void grainAmountChangedFromUI(int value);
    void lowWheelChangedFromUI(const Velora::ColorWheelData& value);
    void midWheelChangedFromUI(const Velora::ColorWheelData& value);
    void highWheelChangedFromUI(const Velora::ColorWheelData& value);
    void saturationAmountChangedFromUI(float value);
    void liftAmountChangedFromUI(float value);
    void gammaAmountChangedFromUI(float value);
    void gainAmountChangedFromUI(float value);
    void histogramSliderChangedFromUI(const Velora::HistogramSliderData& value);
    void showOriginalStateChangedFromUI(bool value);
    void startingPointChangedFromUI(uint frame);
    void endingPointChangedFromUI(uint frame);
    void exposureAmountAboutToChangeFromUI();
    void kelvinAmountAboutToChangeFromUI();
    void stockAmountAboutToChangeFromUI();
    void curveAmountAboutToChangeFromUI();
    void grainAmountAboutToChangeFromUI();
    void lowWheelAboutToChangeFromUI();
    void midWheelAboutToChangeFromUI();
    void highWheelAboutToChangeFromUI();
    void saturationAmountAboutToChangeFromUI();
    void liftAmountAboutToChangeFromUI();
    void gammaAmountAboutToChangeFromUI();
    void gainAmountAboutToChangeFromUI();
    void histogramSliderAboutToChangeFromUI();
    void rendererNeedSequenceItemsFromUuids(QList<QByteArray>* sequenceItemIds);

    // Notifications of the Model, passed on to the views.
    void updateShotLists(Velora::SequenceItem* item, bool toDelete, int position);
    void currentHasChanged(Velora::SequenceItem* newCurrent);
    void viewNeedUpdate(Velora::ClipSettings* settings);
    void resetAllShotLists();
    void newUnsavedChanges();
    void savingFinished(bool success);
    void presetsGroupReadyFromModel(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListReadyFromModel(const QHash<QUuid, Velora::Preset*>* presets);
    void presetsGroupReadyFromModelForDialog(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListReadyFromModelForDialog(const QHash<QUuid, Velora::Preset*>* presets);
    void presetsListReadyFromModelForWidget(const QHash<QUuid, Velora::Preset*>* presets);
    void presetNeedAThumbnail(const QByteArray& presetId);
    void sequenceItemRefreshPreset(const QByteArray& presetUUID, const QByteArray& sequenceItemUUID);
    void currentPositionJustChanged(int frame);
    void presetRemovedFromModel(const QByteArray& presetId);
    void longOperationJustStartedFromModel();
    // Spelt so, as its signal below: the views connect to these names.
    void longOperationJustStopedFromModel();
    void newPresetGroupCreatedFromModel(const Velora::PresetGroup* group);
    void presetGroupRemovedFromModel(int groupId);
    void presetGroupRenamedFromModel(int groupId, const QString& name);
    void currentPresetsGroupDisplayedNeedRefresh();
    void presetRenamedFromModel(const QByteArray& id, const QString& name);
    void newGroupToSelect(int id);
    void settingsHasBeenReset(const Velora::ClipSettings* settings);
    void sourceAndOrStockChangedFromModel(uint source, const QString& stock);
    void exposureAmountChangedFromModel(float value);
    void kelvinAmountChangedFromModel(float value);
    void stockAmountChangedFromModel(int value);
    void curveAmountChangedFromModel(int value);
    void grainSizeChangedFromModel(uint source, const QString& stock, const QString& grain);
    void grainAmountChangedFromModel(int value);
    void lowWheelChangedFromModel(const Velora::ColorWheelData& value);
    void midWheelChangedFromModel(const Velora::ColorWheelData& value);
    void highWheelChangedFromModel(const Velora::ColorWheelData& value);
    void saturationAmountChangedFromModel(float value);
    void liftAmountChangedFromModel(float value);
    void gammaAmountChangedFromModel(float value);
    void gainAmountChangedFromModel(float value);
    void histogramSliderChangedFromModel(const Velora::HistogramSliderData& value);
    void showOriginalStateChangedFromModel(bool value);
    void startingPointChangedFromModel(const QUuid* clip, uint frame);
    void endingPointChangedFromModel(const QUuid* clip, uint frame);
    void sequenceItemsListReadyFromModel(QList<const Velora::SequenceItem*>* items);

Q_SIGNALS:
    void sequenceItemListShouldRefresh(Velora::SequenceItem* item, bool toDelete, int position);
    void currentShouldRefresh(Velora::SequenceItem* newCurrent);
    void viewShouldUpdate(Velora::ClipSettings* settings);
    void listShouldReset();
    void newUnsavedChangesNoticed();
    void saveToFileFinished(bool success);
    void presetsGroupShouldRefresh(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListShouldRefresh(const QHash<QUuid, Velora::Preset*>* presets);
    void presetsGroupShouldRefreshForDialog(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListShouldRefreshForDialog(const QHash<QUuid, Velora::Preset*>* presets);
    void presetsListShouldRefreshForWidget(const QHash<QUuid, Velora::Preset*>* presets);
    void saveFrameForPresetThumbnail(const QByteArray& presetId);
    void sequenceItemShouldRefreshPreset(const QByteArray& presetUUID, const QByteArray& sequenceItemUUID);
    void currentPositionChanged(int frame);
    void presetShouldBeRemoved(const QByteArray& presetId);
    void longOperationHasStarted();
    // Spelt so: the main window and the tests connect to this name.
    void longOperationHasStoped();
    void presetGroupShouldBeAdded(const Velora::PresetGroup* group);
    void presetGroupShouldBeRemoved(int groupId);
    void presetGroupShouldBeRenamed(int groupId, const QString& name);
    void currentPresetsGroupDisplayedShouldUpdate();
    void presetShouldBeRenamed(const QByteArray& id, const QString& name);
    void presetGroupSelectionShouldChange(int id);
    void clipSettingsShouldRefresh(const Velora::ClipSettings* settings);
    void sourceAndStockShouldRefresh(uint source, const QString& stock);
    void exposureAmountShouldRefresh(float value);
    void kelvinAmountShouldRefresh(float value);
    void stockAmountShouldRefresh(int value);
    void curveAmountShouldRefresh(int value);
    void grainShouldRefresh(uint source, const QString& stock, const QString& grain);
    void grainAmountShouldRefresh(int value);
    void lowWheelShouldRefresh(const Velora::ColorWheelData& value);
    void midWheelShouldRefresh(const Velora::ColorWheelData& value);
    void highWheelShouldRefresh(const Velora::ColorWheelData& value);
    void saturationAmountShouldRefresh(float value);
    void liftAmountShouldRefresh(float value);
    void gammaAmountShouldRefresh(float value);
    void gainAmountShouldRefresh(float value);
    void histogramSliderShouldRefresh(const Velora::HistogramSliderData& value);
    void showOriginalShouldRefresh(bool value);
    void startingPointShouldRefresh(const QUuid* clip, uint frame);
    void endingPointShouldRefresh(const QUuid* clip, uint frame);
    void rendererShouldStartRendering(QList<const Velora::SequenceItem*>* items);

private:
    void commandRun();

    template <typename... Payload> void request(uint32_t code, Payload&&... payload);
    // Appends and wakes the task thread; dropped before the thread has started.
    void queueTask(std::unique_ptr<BaseTask> task);

    Model* m_model;
    QThread m_taskThread;
    std::unique_ptr<TaskManager> m_taskManager;
    // Its lock guards only the records and the stop flag; no command runs under it.
    TaskQueue m_queue;
    // Records queued and not yet run; counted on the GUI thread.
    int m_commandsOutstanding = 0;
};

} // namespace Velora
