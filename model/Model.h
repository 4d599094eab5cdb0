#pragma once

#include "model/BaseTask.h"
#include "model/DeferredDeleter.h"
#include "model/SettingsManager.h"
#include "model/StateLock.h"
#include "records/ClipSettings.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/SequenceItem.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace Velora {

class AssetMetadata;
class PresetStore;

// The open project and its undo history. Its state changes only through command records that
// the task thread runs one at a time; each handler answers the record that undoes it. Every
// notification is emitted on the task thread.
class Model : public QObject
{
    Q_OBJECT
public:
    // Modes of runCommands.
    enum Mode : char
    {
        NewCommand = 0,
        UndoCommand = 1,
        RedoCommand = 2,
    };

    explicit Model(QObject* parent = nullptr);
    ~Model() override;

    // Makes the types of the notifications known by the names their signatures spell, bare and
    // namespace-qualified, so that connections and spies made by name can carry them.
    static void registerNotificationTypes();

    // The task thread holds it for writing while a command changes the state (never across a
    // metadata lookup or a file access); views hold it for reading while they read records handed
    // out by notifications. A waiting reader goes in before the next command.
    StateLock* stateLock() { return &m_stateLock; }
    // Whether the command of that code can change what views read under the state lock (the shot
    // list, the clips and their settings, the preset store, the default profile): it then runs
    // holding the lock for writing. The others only read the state, and may write files of it.
    bool changesState(uint32_t code) const;

    // For inspection from the thread that runs the commands.
    const QList<BaseTask*>& undoList() const { return m_undoList; }
    const QList<BaseTask*>& redoList() const { return m_redoList; }
    const QList<SequenceItem*>& shotList() const { return m_shotList; }
    SequenceItem* currentItem() const { return m_current; }
    bool isLoadingProject() const { return m_loading; }
    const SettingsManager& settingsManager() const { return m_settingsManager; }
    // The preset store the preset commands work on; not owned. Without one they drop their
    // records.
    void setPresetStore(PresetStore* store);

    // A queued record, as the task thread runs it: its slow work first, then the record under
    // the state lock when it changes the state.
    void runQueuedCommand(std::unique_ptr<BaseTask> cmd);

public Q_SLOTS:
    // Runs one record and files its answer; takes ownership of cmd.
    void runCommands(Velora::BaseTask* cmd, char mode = NewCommand);

Q_SIGNALS:
    // position: where the clip now is in the shot list, or where it was when deleted.
    void shotListNeedRefresh(SequenceItem* item, bool toDelete, int position);
    void resetListState();
    void unsavedChangesNoticed();
    void finishSaving(bool success);
    void currentClipChanged(SequenceItem* newCurrent);
    void presetsGroupChanged(const QHash<int, PresetGroup*>* groups);
    void presetsListChanged(const QHash<QUuid, Preset*>* presets);
    void presetsGroupChangedForDialog(const QHash<int, PresetGroup*>* groups);
    void presetsListChangedForDialog(const QHash<QUuid, Preset*>* presets);
    void presetsListChangedForWidget(const QHash<QUuid, Preset*>* presets);
    void presetNeedThumbnail(const QByteArray presetId);
    void presetRemoved(const QByteArray presetId);
    void sequenceItemGotPreset(const QByteArray presetUUID, const QByteArray sequenceUUID);
    void positionChanged(int frame);
    void presetGroupCreated(const PresetGroup* group);
    void presetGroupRemoved(int groupId);
    void newPresetGroupSelected(int groupId);
    void presetGroupRenamed(int groupId, QString name);
    void currentPresetsGroupDisplayedShouldRefresh();
    void presetRenamed(const QByteArray presetUUID, const QString name);
    void currentSettingsReset(const ClipSettings* settings);
    void sourceAndOrStockChanged(unsigned int source, QString stock);
    void exposureAmountChanged(float value);
    void kelvinAmountChanged(float value);
    void stockAmountChanged(int value);
    void curveAmountChanged(int value);
    void grainSizeChanged(unsigned int source, QString stock, QString grain);
    void grainAmountChanged(int value);
    void lowWheelChanged(ColorWheelData value);
    void midWheelChanged(ColorWheelData value);
    void highWheelChanged(ColorWheelData value);
    void saturationAmountChanged(float value);
    void liftAmountChanged(float value);
    void gammaAmountChanged(float value);
    void gainAmountChanged(float value);
    void histogramSliderChanged(HistogramSliderData value);
    void showOriginalChanged(bool value);
    void startPointChanged(const QUuid* clip, unsigned int frame);
    void endPointChanged(const QUuid* clip, unsigned int frame);
    void viewNeedRefresh(ClipSettings* settings);
    void sequenceItemsReadyToBeRender(QList<const SequenceItem*>* items);
    void longOperationBegin();
    void longOperationEnded();

private:
    // A record held by the handler it was given to: whatever a handler neither answers nor hands
    // on is freed when it returns.
    using Record = std::unique_ptr<BaseTask>;
    using Handler = Record (Model::*)(Record, char);
    using ProjectHandler = Record (Model::*)(Record);
    // What a handler does to the state views read under the state lock.
    enum class Access : bool
    {
        Writes,
        ReadsOnly,
    };
    template <typename H> struct Entry
    {
        H handler = nullptr;
        Access access = Access::Writes;
    };
    enum class SetKind
    {
        Value, // recorded only while undoing or redoing
        Swap,  // always answers the record holding the old value
    };

    void buildTables();
    // runCommands on a record this thread already owns.
    void runCommands(Record cmd, char mode);
    // The newest record of a history list, taken off it.
    static Record takeNewest(QList<BaseTask*>& list);

    // Family dispatchers.
    Record dispatchHistory(Record cmd, char mode);
    Record dispatchProject(Record cmd, char mode);
    Record dispatchClip(Record cmd, char mode);

    // History.
    Record undo(Record cmd, char mode);
    Record redo(Record cmd, char mode);
    Record groupOfCommands(Record cmd, char mode);
    Record restoreSettingsSnapshot(Record cmd, char mode);

    // Shot list and project.
    Record pushAssetToListWithoutCheck(Record cmd);
    Record pushAssetToList(Record cmd);
    Record removeShotFromList(Record cmd);
    Record newShotToPlayback(Record cmd);
    Record restoreShotToList(Record cmd);
    Record sequenceItemsForRenderer(Record cmd);
    Record changeDefaultProfile(Record cmd);
    Record addSequenceItem(Record cmd);
    Record clearProject(Record cmd);
    Record projectLoaded(Record cmd);
    Record saveProjectToXMLFile(Record cmd);
    Record changePosition(Record cmd);
    Record followSourceLength(Record cmd);

    // Adds the file as a new clip, after the video-file test when checked.
    Record pushAsset(Record cmd, bool checked);
    // The clip's filled record, or null when the file is no clip; slow (file access, decoding).
    static AssetMetadata* lookUpAsset(const QString& path, bool checked);
    // Does a record's slow work ahead of the state lock and keeps its outcome in the record.
    static void prepareCommand(BaseTask* cmd);
    // Runs work with the state lock let go when this thread holds it, so that slow work (a file
    // written, a wait for metadata) keeps no reader waiting. A command lets the lock go only
    // before its first change that a view reads or after its last: a view going in meanwhile
    // sees the state from before the command or from after it, never half of it.
    void outsideStateLock(const std::function<void()>& work);
    void saveProject(const QString& path);
    // The first clip holding the whole of that file.
    SequenceItem* findDuplicate(const AssetMetadata* asset) const;

    // Presets.
    Record saveAsPreset(Record cmd);
    Record listPresetGroups(Record cmd);
    Record listPresetsOfGroup(Record cmd);
    Record deletePreset(Record cmd);
    Record restoreDeletedPreset(Record cmd);
    Record listPresetGroupsForDialog(Record cmd);
    Record listPresetsOfGroupForDialog(Record cmd);
    Record createPresetGroup(Record cmd);
    Record removePresetGroup(Record cmd);
    Record reinsertPresetGroup(Record cmd);
    Record renamePresetGroup(Record cmd);
    Record movePresets(Record cmd);
    Record copyPresets(Record cmd);
    Record listPresetsOfGroupForWidget(Record cmd);
    Record renamePreset(Record cmd);
    Record exportPresetGroup(Record cmd);
    Record importPresetGroup(Record cmd);

    // Clip settings.
    Record setSourceType(Record cmd, char mode);
    Record setSourceTypeForAll(Record cmd, char mode);
    Record setExposure(Record cmd, char mode);
    Record setKelvin(Record cmd, char mode);
    Record setStockType(Record cmd, char mode);
    Record setStockAmount(Record cmd, char mode);
    Record setCurveAmount(Record cmd, char mode);
    Record setGrainSize(Record cmd, char mode);
    Record setGrainAmount(Record cmd, char mode);
    Record setLowWheel(Record cmd, char mode);
    Record setMidWheel(Record cmd, char mode);
    Record setHighWheel(Record cmd, char mode);
    Record setLift(Record cmd, char mode);
    Record setGamma(Record cmd, char mode);
    Record setGain(Record cmd, char mode);
    Record setSaturation(Record cmd, char mode);
    Record setHistogramSlider(Record cmd, char mode);
    Record setShowOriginal(Record cmd, char mode);
    Record setStartingPoint(Record cmd, char mode);
    Record setEndingPoint(Record cmd, char mode);
    Record setSourceTypeOfClip(Record cmd, char mode);
    Record resetAllSettings(Record cmd, char mode);
    Record exposureAboutToChange(Record cmd, char mode);
    Record kelvinAboutToChange(Record cmd, char mode);
    Record stockAmountAboutToChange(Record cmd, char mode);
    Record curveAmountAboutToChange(Record cmd, char mode);
    Record grainAmountAboutToChange(Record cmd, char mode);
    Record lowWheelAboutToChange(Record cmd, char mode);
    Record midWheelAboutToChange(Record cmd, char mode);
    Record highWheelAboutToChange(Record cmd, char mode);
    Record liftAboutToChange(Record cmd, char mode);
    Record gammaAboutToChange(Record cmd, char mode);
    Record gainAboutToChange(Record cmd, char mode);
    Record saturationAboutToChange(Record cmd, char mode);
    Record histogramSliderAboutToChange(Record cmd, char mode);
    Record applyPreset(Record cmd, char mode);

    // Runs a set command on the current clip: read gives the present value, write stores a new
    // one and notifies.
    template <typename V, typename Read, typename Write>
    Record runSet(Record cmd, char mode, SetKind kind, Read read, Write write);
    // A set command on one field of the current clip's settings.
    template <typename V, typename Getter, typename Setter, typename Notice>
    Record setSetting(Record cmd, char mode, SetKind kind, Getter getter, Setter setter, Notice notice);
    // Answers the set command holding the current value: the undo step of a whole drag.
    template <typename Getter> Record aboutToChange(Record cmd, uint32_t setCode, Getter getter);

    // Whether a new edit of the current clip is refused (its file is missing); the views are
    // then told its values again.
    bool refusesEdit(uint32_t code);
    // An edited clip stops following its preset; undoing the edit applies the preset again.
    Record unlinkFromPreset(Record result, char mode);
    // Files a step that a handler records itself, as runCommands files answers.
    void fileStep(Record step, char mode);
    void noticeUnsavedChanges();
    // Brings a loaded clip's in and out points within the clip, with a warning when they were not.
    void clampLoadedTrims(SequenceItem* item);
    // Deletes every record of a history list once queued notifications are delivered.
    void clearList(QList<BaseTask*>& list);

    // Copies the preset's grade and link into the clip, filing the clip's snapshot first.
    void applyPresetTo(SequenceItem* item, const Preset* preset, char mode);
    // Puts a record straight on the undo list (the redo list in mode 1).
    void prependStep(Record step, char mode);
    // Emits a long-operation pair around writing the store.
    void writePresetStore();
    // A snapshot record of the clip's grade and preset link.
    static Record snapshotOf(const SequenceItem* item);
    SequenceItem* getSequenceItemForId(const QByteArray& id) const;
    ClipSettings* currentSettings() const;

    QMap<uint32_t, Handler> m_familyHandlers;
    QMap<uint32_t, Entry<Handler>> m_historyHandlers;
    QMap<uint32_t, Entry<ProjectHandler>> m_projectHandlers;
    QMap<uint32_t, Entry<Handler>> m_clipHandlers;
    bool m_timeline;
    bool m_unsavedNoticed;
    // Between clearing the project for a project file and the end of its clips.
    bool m_loading;
    // A failed autosave is said once, until an autosave succeeds again: not every interval.
    bool m_autosaveFailureTold = false;
    SequenceItem* m_current;
    QList<SequenceItem*> m_shotList;
    QList<BaseTask*> m_undoList;
    QList<BaseTask*> m_redoList;
    SettingsManager m_settingsManager;
    PresetStore* m_presets = nullptr;
    // Clips taken off the shot list: queued notifications and history records may still name them.
    QList<SequenceItem*> m_removedItems;
    StateLock m_stateLock;
    // Set while runQueuedCommand holds the state lock for writing.
    // The write lock of the queued command that runs, if it took one.
    StateLock::WriteGuard* m_writeGuard = nullptr;
    DeferredDeleter m_deleter;
};

} // namespace Velora

// Pointers that notifications carry across threads.
Q_DECLARE_METATYPE(Velora::BaseTask*)
Q_DECLARE_METATYPE(Velora::SequenceItem*)
Q_DECLARE_METATYPE(const Velora::SequenceItem*)
Q_DECLARE_METATYPE(Velora::ClipSettings*)
Q_DECLARE_METATYPE(const Velora::ClipSettings*)
Q_DECLARE_METATYPE(const Velora::PresetGroup*)
Q_DECLARE_METATYPE(const Velora::PresetGroupsById*)
Q_DECLARE_METATYPE(const Velora::PresetsByUuid*)
Q_DECLARE_METATYPE(const QUuid*)
Q_DECLARE_METATYPE(QList<const Velora::SequenceItem*>*)
