/*
 * Runs the commands that read or change the project and keeps the undo and redo history. A record
 * goes from runQueuedCommand, which decides about the state lock, through runCommands to the
 * dispatcher of its family and on to its handler. The record a handler returns is the one to run
 * when the step is taken back or repeated; fileStep puts it on the undo or redo list according to
 * the mode, and null files nothing. Both lists own their records and hold the newest first.
 */
#include "model/Model.h"

#include "media/MetadataManager.h"
#include "model/PresetStore.h"

namespace Velora {

Model::Model(QObject* parent)
    : QObject(parent), m_timeline(false), m_unsavedNoticed(false), m_loading(false), m_current(nullptr)
{
    registerNotificationTypes();
    // The tables must be filled before the first command runs: with empty tables each record would
    // count as having no handler and be filed unchanged.
    buildTables();
}

// Qt can deliver a queued signal only if its argument types are registered, and it looks them up
// by the name written in the signal's signature. Each Velora type is therefore registered both
// with and without its namespace.
void Model::registerNotificationTypes()
{
    // The initializer of a function-local static runs once per process, so further Model objects
    // skip the registration.
    static const bool registered = [] {
        for (const char* name : {"SequenceItem*", "Velora::SequenceItem*"})
            qRegisterMetaType<SequenceItem*>(name);
        for (const char* name : {"ClipSettings*", "Velora::ClipSettings*"})
            qRegisterMetaType<ClipSettings*>(name);
        for (const char* name : {"const ClipSettings*", "const Velora::ClipSettings*"})
            qRegisterMetaType<const ClipSettings*>(name);
        for (const char* name : {"const PresetGroup*", "const Velora::PresetGroup*"})
            qRegisterMetaType<const PresetGroup*>(name);
        for (const char* name : {"const QHash<int,PresetGroup*>*", "const QHash<int,Velora::PresetGroup*>*"})
            qRegisterMetaType<const PresetGroupsById*>(name);
        for (const char* name : {"const QHash<QUuid,Preset*>*", "const QHash<QUuid,Velora::Preset*>*"})
            qRegisterMetaType<const PresetsByUuid*>(name);
        for (const char* name : {"QList<const SequenceItem*>*", "QList<const Velora::SequenceItem*>*"})
            qRegisterMetaType<QList<const SequenceItem*>*>(name);
        for (const char* name : {"ColorWheelData", "Velora::ColorWheelData"})
            qRegisterMetaType<ColorWheelData>(name);
        for (const char* name : {"HistogramSliderData", "Velora::HistogramSliderData"})
            qRegisterMetaType<HistogramSliderData>(name);
        qRegisterMetaType<const QUuid*>("const QUuid*");
        return true;
    }();
    Q_UNUSED(registered);
}

Model::~Model()
{
    // The store is not deleted here, only told to forget the lock, because m_stateLock is
    // destroyed with this object.
    if (m_presets)
        m_presets->setGuardedBy(nullptr);
    // The lists hold plain pointers, so nothing else frees their contents. Removed items need
    // their own pass, since they are no longer in the shot list.
    qDeleteAll(m_undoList);
    qDeleteAll(m_redoList);
    qDeleteAll(m_shotList);
    qDeleteAll(m_removedItems);
}

// Accepts null to detach. The previous store lets go of the lock before it is replaced; otherwise
// it would keep pointing into this Model after the Model has lost track of it.
void Model::setPresetStore(PresetStore* store)
{
    if (m_presets)
        m_presets->setGuardedBy(nullptr);
    m_presets = store;
    if (m_presets)
        m_presets->setGuardedBy(&m_stateLock);
}

void Model::buildTables()
{
    // Each family's table is keyed by the command, the low half of the code. A handler that only
    // reads the state views read (and may write a file of it) is marked ReadsOnly and runs
    // without the state lock; every other one runs holding it for writing.
    constexpr auto low = &BaseTask::commandOf;
    constexpr Access ReadsOnly = Access::ReadsOnly;
    m_familyHandlers = {
        {BaseTask::HistoryFamily, &Model::dispatchHistory},
        {BaseTask::ProjectFamily, &Model::dispatchProject},
        {BaseTask::ClipFamily, &Model::dispatchClip},
    };
    m_historyHandlers = {
        {low(BaseTask::Undo), {&Model::undo}},
        {low(BaseTask::Redo), {&Model::redo}},
        {low(BaseTask::GroupBegin), {&Model::groupOfCommands}},
        {low(BaseTask::GroupEnd), {&Model::groupOfCommands}},
        {low(BaseTask::RestoreSettingsSnapshot), {&Model::restoreSettingsSnapshot}},
    };
    // Project handlers take no mode, so they act alike for new, undone and redone commands. The
    // difference lies only in the list that receives the record they return.
    m_projectHandlers = {
        {low(BaseTask::PushAssetWithoutCheck), {&Model::pushAssetToListWithoutCheck}},
        {low(BaseTask::PushAsset), {&Model::pushAssetToList}},
        {low(BaseTask::RemoveShot), {&Model::removeShotFromList}},
        {low(BaseTask::SelectShot), {&Model::newShotToPlayback}},
        {low(BaseTask::RestoreShot), {&Model::restoreShotToList}},
        {low(BaseTask::SequenceItemsForRenderer), {&Model::sequenceItemsForRenderer, ReadsOnly}},
        {low(BaseTask::ChangeDefaultProfile), {&Model::changeDefaultProfile}},
        {low(BaseTask::AddSequenceItem), {&Model::addSequenceItem}},
        {low(BaseTask::ClearProject), {&Model::clearProject}},
        {low(BaseTask::ProjectLoaded), {&Model::projectLoaded}},
        {low(BaseTask::SaveProject), {&Model::saveProjectToXMLFile, ReadsOnly}},
        {low(BaseTask::SaveAsPreset), {&Model::saveAsPreset}},
        {low(BaseTask::ListPresetGroups), {&Model::listPresetGroups, ReadsOnly}},
        {low(BaseTask::ListPresetsOfGroup), {&Model::listPresetsOfGroup, ReadsOnly}},
        {low(BaseTask::ChangePosition), {&Model::changePosition, ReadsOnly}},
        {low(BaseTask::DeletePreset), {&Model::deletePreset}},
        {low(BaseTask::RestoreDeletedPreset), {&Model::restoreDeletedPreset}},
        {low(BaseTask::ListPresetGroupsForDialog), {&Model::listPresetGroupsForDialog, ReadsOnly}},
        {low(BaseTask::ListPresetsOfGroupForDialog), {&Model::listPresetsOfGroupForDialog, ReadsOnly}},
        {low(BaseTask::CreatePresetGroup), {&Model::createPresetGroup}},
        {low(BaseTask::RemovePresetGroup), {&Model::removePresetGroup}},
        {low(BaseTask::ReinsertPresetGroup), {&Model::reinsertPresetGroup}},
        {low(BaseTask::RenamePresetGroup), {&Model::renamePresetGroup}},
        {low(BaseTask::MovePresets), {&Model::movePresets}},
        {low(BaseTask::CopyPresets), {&Model::copyPresets}},
        {low(BaseTask::ListPresetsOfGroupForWidget), {&Model::listPresetsOfGroupForWidget, ReadsOnly}},
        {low(BaseTask::RenamePreset), {&Model::renamePreset}},
        {low(BaseTask::ExportPresetGroup), {&Model::exportPresetGroup, ReadsOnly}},
        {low(BaseTask::ImportPresetGroup), {&Model::importPresetGroup}},
        {low(BaseTask::FollowSourceLength), {&Model::followSourceLength}},
    };
    m_clipHandlers = {
        {low(BaseTask::SetSourceType), {&Model::setSourceType}},
        {low(BaseTask::SetSourceTypeForAll), {&Model::setSourceTypeForAll}},
        {low(BaseTask::SetExposure), {&Model::setExposure}},
        {low(BaseTask::SetKelvin), {&Model::setKelvin}},
        {low(BaseTask::SetStockType), {&Model::setStockType}},
        {low(BaseTask::SetStockAmount), {&Model::setStockAmount}},
        {low(BaseTask::SetCurveAmount), {&Model::setCurveAmount}},
        {low(BaseTask::SetGrainSize), {&Model::setGrainSize}},
        {low(BaseTask::SetGrainAmount), {&Model::setGrainAmount}},
        {low(BaseTask::SetLowWheel), {&Model::setLowWheel}},
        {low(BaseTask::SetMidWheel), {&Model::setMidWheel}},
        {low(BaseTask::SetHighWheel), {&Model::setHighWheel}},
        {low(BaseTask::SetLift), {&Model::setLift}},
        {low(BaseTask::SetGamma), {&Model::setGamma}},
        {low(BaseTask::SetGain), {&Model::setGain}},
        {low(BaseTask::SetSaturation), {&Model::setSaturation}},
        {low(BaseTask::SetHistogramSlider), {&Model::setHistogramSlider}},
        {low(BaseTask::SetShowOriginal), {&Model::setShowOriginal}},
        {low(BaseTask::SetStartingPoint), {&Model::setStartingPoint}},
        {low(BaseTask::SetEndingPoint), {&Model::setEndingPoint}},
        {low(BaseTask::SetSourceTypeOfClip), {&Model::setSourceTypeOfClip}},
        {low(BaseTask::ResetAllSettings), {&Model::resetAllSettings}},
        {low(BaseTask::ExposureAboutToChange), {&Model::exposureAboutToChange}},
        {low(BaseTask::KelvinAboutToChange), {&Model::kelvinAboutToChange}},
        {low(BaseTask::StockAmountAboutToChange), {&Model::stockAmountAboutToChange}},
        {low(BaseTask::CurveAmountAboutToChange), {&Model::curveAmountAboutToChange}},
        {low(BaseTask::GrainAmountAboutToChange), {&Model::grainAmountAboutToChange}},
        {low(BaseTask::LowWheelAboutToChange), {&Model::lowWheelAboutToChange}},
        {low(BaseTask::MidWheelAboutToChange), {&Model::midWheelAboutToChange}},
        {low(BaseTask::HighWheelAboutToChange), {&Model::highWheelAboutToChange}},
        {low(BaseTask::LiftAboutToChange), {&Model::liftAboutToChange}},
        {low(BaseTask::GammaAboutToChange), {&Model::gammaAboutToChange}},
        {low(BaseTask::GainAboutToChange), {&Model::gainAboutToChange}},
        {low(BaseTask::SaturationAboutToChange), {&Model::saturationAboutToChange}},
        {low(BaseTask::HistogramSliderAboutToChange), {&Model::histogramSliderAboutToChange}},
        {low(BaseTask::ApplyPreset), {&Model::applyPreset}},
    };
}

// Takes ownership of cmd: the record is freed or filed by the time this returns, so the caller
// must not touch it again.
void Model::runCommands(BaseTask* cmd, char mode)
{
    runCommands(Record(cmd), mode);
}

// Also called from within undo and redo, one level deeper, for the steps they replay. The outer
// Undo or Redo record leaves no step because its handler returns null.
void Model::runCommands(Record cmd, char mode)
{
    if (!cmd)
        return;
    m_stateLock.runsCommandsHere();
    const Handler dispatcher = m_familyHandlers.value(cmd->family(), nullptr);
    // A record without a handler is its own answer.
    Record result = dispatcher ? (this->*dispatcher)(std::move(cmd), mode) : std::move(cmd);
    if (result)
        fileStep(std::move(result), mode);
}

void Model::runQueuedCommand(std::unique_ptr<BaseTask> cmd)
{
    if (!cmd)
        return;
    m_stateLock.runsCommandsHere();
    // Preparation comes before the lock is taken and before the record is moved away, so its work
    // does not hold up readers of the state.
    prepareCommand(cmd.get());
    if (!changesState(cmd->code())) {
        runCommands(std::move(cmd), NewCommand);
        return;
    }
    StateLock::WriteGuard guard(m_stateLock);
    // Published only while the guard is alive, so that a handler further down can reach it through
    // outsideStateLock. It is cleared before the guard goes out of scope, or the next read-only
    // command would find a dangling pointer.
    m_writeGuard = &guard;
    runCommands(std::move(cmd), NewCommand);
    m_writeGuard = nullptr;
}

// Looks up the access mark in the same tables the dispatchers use, so a new handler's mark in
// buildTables is enough to choose its locking.
bool Model::changesState(uint32_t code) const
{
    const uint32_t command = BaseTask::commandOf(code);
    // A code without a handler is filed as its own answer: that changes the history.
    switch (BaseTask::familyOf(code)) {
    case BaseTask::HistoryFamily:
        return m_historyHandlers.value(command).access == Access::Writes;
    case BaseTask::ProjectFamily:
        return m_projectHandlers.value(command).access == Access::Writes;
    case BaseTask::ClipFamily:
        return m_clipHandlers.value(command).access == Access::Writes;
    default:
        return true;
    }
}

// Lets a handler run work without holding the state lock. In a read-only command there is no
// guard, so nothing has to be released and the work runs directly.
void Model::outsideStateLock(const std::function<void()>& work)
{
    if (!m_writeGuard) {
        work();
        return;
    }
    m_writeGuard->unlockedFor(work);
}

// Undone steps go to the redo list, new and redone ones to the undo list. Newest first, with undo
// list [C, B, A]: undoing C gives [B, A] and redo [C], redoing it restores [C, B, A], and a new D
// after undoing C gives [D, B, A] and an empty redo list.
void Model::fileStep(Record step, char mode)
{
    // With undo list [B, A], opening a group gives [GroupBegin, B, A]. If GroupEnd then finds
    // GroupBegin still newest, both markers are freed and [B, A] remains.
    if (mode == NewCommand && step->code() == BaseTask::GroupEnd && !m_undoList.isEmpty() &&
        m_undoList.first()->code() == BaseTask::GroupBegin) {
        // A group that recorded nothing is no step: a delete of nothing leaves the history and
        // the unsaved state as they were.
        takeNewest(m_undoList);
        return;
    }
    // A new group counts as a change only once something inside it is recorded.
    const bool opensGroup = mode == NewCommand && step->code() == BaseTask::GroupBegin;
    if (!opensGroup)
        noticeUnsavedChanges();
    if (mode == UndoCommand) {
        m_redoList.prepend(step.release());
        return;
    }
    m_undoList.prepend(step.release());
    // A redone step must not clear the list, since the steps after it are still waiting there. A
    // group's begin does not clear it either, because the group may turn out empty.
    if (mode == NewCommand && !opensGroup)
        clearList(m_redoList);
}

// Emits on the first change only; while the flag stays set, later changes are silent. Undo and
// redo count as changes too.
void Model::noticeUnsavedChanges()
{
    if (m_unsavedNoticed)
        return;
    m_unsavedNoticed = true;
    emit unsavedChangesNoticed();
}

// The deleter works on its own copy of the pointers, so they are handed over first and the list is
// then emptied without deleting anything. Views may still hold notifications that point into these
// records, which rules out freeing them at once.
void Model::clearList(QList<BaseTask*>& list)
{
    m_deleter.releaseAll(list);
    list.clear();
}

// The list must not be empty, as takeFirst requires; the callers check that. The caller becomes
// the owner, and ignoring the result frees the record.
Model::Record Model::takeNewest(QList<BaseTask*>& list)
{
    return Record(list.takeFirst());
}

Model::Record Model::dispatchHistory(Record cmd, char mode)
{
    const Handler handler = m_historyHandlers.value(cmd->command()).handler;
    return handler ? (this->*handler)(std::move(cmd), mode) : std::move(cmd);
}

Model::Record Model::dispatchProject(Record cmd, char)
{
    const ProjectHandler handler = m_projectHandlers.value(cmd->command()).handler;
    return handler ? (this->*handler)(std::move(cmd)) : std::move(cmd);
}

Model::Record Model::dispatchClip(Record cmd, char mode)
{
    // Read before the record is moved into the handler, because cmd is empty afterwards and the
    // code is still needed below.
    const uint32_t command = cmd->command();
    // Only new edits can be refused. Refusing an undo or redo would drop a step already taken from
    // its list and leave the history with a gap.
    if (mode == NewCommand && refusesEdit(command | BaseTask::ClipFamily))
        return nullptr;
    const Handler handler = m_clipHandlers.value(command).handler;
    Record result = handler ? (this->*handler)(std::move(cmd), mode) : std::move(cmd);
    // For a new edit the view already shows the value it sent. Undo and redo change values behind
    // its back, so it has to be told.
    if (mode != NewCommand && m_current)
        emit viewNeedRefresh(m_current->getSettings());
    // Adding the family bits to the low half restores the full code, which is what the case labels
    // are.
    switch (command | BaseTask::ClipFamily) {
    case BaseTask::SetShowOriginal:
    case BaseTask::SetStartingPoint:
    case BaseTask::SetEndingPoint:
    case BaseTask::ApplyPreset:
    // A preset carries no camera profile: changing it leaves the clip following its preset, and
    // its own record stays the undo step.
    case BaseTask::SetSourceType:
    case BaseTask::SetSourceTypeForAll:
    case BaseTask::SetSourceTypeOfClip:
        return result;
    default:
        return unlinkFromPreset(std::move(result), mode);
    }
}

// Answers whether the edit must be dropped, and on a refusal also notifies the view. With no clip
// shown it returns false and leaves that case to the handler.
bool Model::refusesEdit(uint32_t code)
{
    switch (code) {
    // These name their clips, which need not be the one shown.
    case BaseTask::SetSourceTypeForAll:
    case BaseTask::SetSourceTypeOfClip:
    case BaseTask::ApplyPreset:
        return false;
    default:
        break;
    }
    // A clip whose file is gone cannot be seen: an edit of it would change what nobody sees.
    if (!m_current || !MetadataManager::instance()->isMissing(m_current->getAsset()))
        return false;
    // The view that asked goes back to the clip's own values.
    if (code == BaseTask::SetStartingPoint)
        emit startPointChanged(&m_current->getUuid(), m_current->getStartingPoint());
    else if (code == BaseTask::SetEndingPoint)
        emit endPointChanged(&m_current->getUuid(), m_current->getEndingPoint());
    else
        emit viewNeedRefresh(m_current->getSettings());
    return true;
}

// Called after the shown clip was edited: its settings no longer match its preset, so the link is
// removed. For a new edit, the step becomes re-applying the preset instead of restoring the single
// value. The edit's own record is returned when there was no link or the preset no longer exists.
Model::Record Model::unlinkFromPreset(Record result, char mode)
{
    if (!m_current || m_current->getPresetUUID().isEmpty())
        return result;
    const QByteArray clipId = m_current->getUuid().toByteArray();
    if (m_presets && !m_presets->getPresetForId(m_current->getPresetUUID())) {
        // Re-applying a preset that is gone would undo nothing: the edit keeps its own step.
        m_current->setPresetUUID(QByteArray());
        emit sequenceItemGotPreset(QByteArray(), clipId);
        return result;
    }
    // Built before the link is cleared below, because it needs the preset id still stored in the
    // clip.
    auto apply = std::make_unique<BaseTask>(BaseTask::ApplyPreset,
                                            PresetApplication{m_current->getPresetUUID(), {clipId}});
    // On undo and redo the edit's record is kept. It is filed by runCommands after the preset
    // step, so it lies above it and runs first.
    if (mode == NewCommand)
        result.reset();
    // Filed like any recorded edit: a new one clears the redo list and marks the project unsaved.
    fileStep(std::move(apply), mode);
    m_current->setPresetUUID(QByteArray());
    emit sequenceItemGotPreset(QByteArray(), clipId);
    return result;
}

// Takes back one step, or a whole group when the newest record is a GroupEnd. Undo list [GroupEnd,
// B, A, GroupBegin] ends up as redo list [GroupBegin, A, B, GroupEnd], the order in which redo
// needs them.
Model::Record Model::undo(Record, char)
{
    if (m_undoList.isEmpty())
        return nullptr;
    Record step = takeNewest(m_undoList);
    const bool group = step->code() == BaseTask::GroupEnd;
    runCommands(std::move(step), UndoCommand);
    if (!group)
        return nullptr;
    // Records replayed here are filed on the redo list, so the undo list shrinks with each round
    // and the loop ends even if no GroupBegin is found.
    while (!m_undoList.isEmpty() && m_undoList.first()->code() != BaseTask::GroupBegin)
        runCommands(takeNewest(m_undoList), UndoCommand);
    // The begin marker has to move across too: redo recognises a group by finding GroupBegin as
    // its newest record.
    if (!m_undoList.isEmpty())
        runCommands(takeNewest(m_undoList), UndoCommand);
    return nullptr;
}

// Mirror of undo: a GroupBegin on top makes it replay records up to and including the matching
// GroupEnd, or until the list runs out.
Model::Record Model::redo(Record, char)
{
    if (m_redoList.isEmpty())
        return nullptr;
    Record step = takeNewest(m_redoList);
    const bool group = step->code() == BaseTask::GroupBegin;
    runCommands(std::move(step), RedoCommand);
    while (group && !m_redoList.isEmpty()) {
        Record next = takeNewest(m_redoList);
        // Must be read before next is moved into runCommands, which leaves it empty.
        const bool end = next->code() == BaseTask::GroupEnd;
        runCommands(std::move(next), RedoCommand);
        if (end)
            break;
    }
    return nullptr;
}

Model::Record Model::groupOfCommands(Record cmd, char mode)
{
    const bool begin = cmd->code() == BaseTask::GroupBegin;
    // Undoing runs a group from its end back to its begin.
    if (begin == (mode != UndoCommand))
        emit longOperationBegin();
    else
        emit longOperationEnded();
    return cmd;
}

// Exchanges the clip's grade and preset link with those in the record, so the same record serves
// both directions. If the clip is at Y and the record holds X, the clip gets X and the record
// keeps Y; the next run reverses that.
Model::Record Model::restoreSettingsSnapshot(Record cmd, char)
{
    SettingsSnapshot* snapshot = cmd->payload<SettingsSnapshot>();
    SequenceItem* item = snapshot ? getSequenceItemForId(snapshot->sequenceItemId) : nullptr;
    // The record is returned even when its clip cannot be found, so it is still filed and keeps
    // its place in the history.
    if (!item || !item->getSettings())
        return cmd;
    ClipSettings* settings = item->getSettings();
    // A full copy taken before copyGradeFrom overwrites the clip's settings; the old grade could
    // not be recovered later.
    ClipSettings previous(*settings);
    const QByteArray previousPreset = item->getPresetUUID();
    settings->copyGradeFrom(&snapshot->settings);
    item->setPresetUUID(snapshot->presetId);
    if (item == m_current)
        emit currentSettingsReset(settings);
    emit sequenceItemGotPreset(snapshot->presetId, snapshot->sequenceItemId);
    // The record now puts back what was there: undo and redo swap the two.
    snapshot->settings = previous;
    // Overwritten only after the signal above, which still reports the preset id just applied.
    snapshot->presetId = previousPreset;
    return cmd;
}

// Searches the shot list only, so a removed clip gives null. The id must be in the form
// QUuid::toByteArray produces, braces included; the same id without braces matches nothing.
SequenceItem* Model::getSequenceItemForId(const QByteArray& id) const
{
    for (SequenceItem* item : m_shotList) {
        if (item->getUuid().toByteArray() == id)
            return item;
    }
    return nullptr;
}

// Null when no clip is shown, so callers have to check before using the result.
ClipSettings* Model::currentSettings() const
{
    return m_current ? m_current->getSettings() : nullptr;
}

} // namespace Velora
