#include "model/Model.h"

#include "model/PresetStore.h"

namespace Velora {

Model::Model(QObject* parent)
    : QObject(parent), m_timeline(false), m_unsavedNoticed(false), m_loading(false), m_current(nullptr)
{
    registerNotificationTypes();
    buildTables();
}

void Model::registerNotificationTypes()
{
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
    qDeleteAll(m_undoList);
    qDeleteAll(m_redoList);
    qDeleteAll(m_shotList);
    qDeleteAll(m_removedItems);
}

void Model::buildTables()
{
    m_familyHandlers = {
        {BaseTask::HistoryFamily, &Model::dispatchHistory},
        {BaseTask::ProjectFamily, &Model::dispatchProject},
        {BaseTask::ClipFamily, &Model::dispatchClip},
    };
    m_historyHandlers = {
        {0x01, &Model::undo},
        {0x02, &Model::redo},
        {0x03, &Model::groupOfCommands},
        {0x04, &Model::groupOfCommands},
        {0x05, &Model::restoreSettingsSnapshot},
    };
    m_projectHandlers = {
        {0x01, &Model::pushAssetToListWithoutCheck},
        {0x02, &Model::pushAssetToList},
        {0x03, &Model::removeShotFromList},
        {0x04, &Model::newShotToPlayback},
        {0x06, &Model::restoreShotToList},
        {0x07, &Model::sequenceItemsForRenderer},
        {0x08, &Model::changeDefaultProfile},
        {0x09, &Model::addSequenceItem},
        {0x0A, &Model::clearProject},
        {0x0B, &Model::projectLoaded},
        {0x0C, &Model::saveProjectToXMLFile},
        {0x0E, &Model::saveAsPreset},
        {0x0F, &Model::listPresetGroups},
        {0x10, &Model::listPresetsOfGroup},
        {0x12, &Model::changePosition},
        {0x13, &Model::deletePreset},
        {0x14, &Model::restoreDeletedPreset},
        {0x15, &Model::listPresetGroupsForDialog},
        {0x16, &Model::listPresetsOfGroupForDialog},
        {0x17, &Model::createPresetGroup},
        {0x18, &Model::removePresetGroup},
        {0x19, &Model::reinsertPresetGroup},
        {0x1A, &Model::renamePresetGroup},
        {0x1B, &Model::movePresets},
        {0x1C, &Model::copyPresets},
        {0x1D, &Model::listPresetsOfGroupForWidget},
        {0x1E, &Model::renamePreset},
        {0x1F, &Model::exportPresetGroup},
        {0x20, &Model::importPresetGroup},
    };
    m_clipHandlers = {
        {0x01, &Model::setSourceType},
        {0x02, &Model::setSourceTypeForAll},
        {0x03, &Model::setExposure},
        {0x04, &Model::setKelvin},
        {0x05, &Model::setStockType},
        {0x06, &Model::setStockAmount},
        {0x07, &Model::setCurveAmount},
        {0x08, &Model::setGrainSize},
        {0x09, &Model::setGrainAmount},
        {0x0A, &Model::setLowWheel},
        {0x0B, &Model::setMidWheel},
        {0x0C, &Model::setHighWheel},
        {0x0D, &Model::setLift},
        {0x0E, &Model::setGamma},
        {0x0F, &Model::setGain},
        {0x10, &Model::setSaturation},
        {0x11, &Model::setHistogramSlider},
        {0x12, &Model::setShowOriginal},
        {0x13, &Model::setStartingPoint},
        {0x14, &Model::setEndingPoint},
        {0x15, &Model::setSourceTypeOfClip},
        {0x16, &Model::resetAllSettings},
        {0x17, &Model::exposureAboutToChange},
        {0x18, &Model::kelvinAboutToChange},
        {0x19, &Model::stockAmountAboutToChange},
        {0x1A, &Model::curveAmountAboutToChange},
        {0x1B, &Model::grainAmountAboutToChange},
        {0x1C, &Model::lowWheelAboutToChange},
        {0x1D, &Model::midWheelAboutToChange},
        {0x1E, &Model::highWheelAboutToChange},
        {0x1F, &Model::liftAboutToChange},
        {0x20, &Model::gammaAboutToChange},
        {0x21, &Model::gainAboutToChange},
        {0x22, &Model::saturationAboutToChange},
        {0x23, &Model::histogramSliderAboutToChange},
        {0x24, &Model::applyPreset},
    };
}

void Model::runCommands(BaseTask* cmd, char mode)
{
    runCommands(Record(cmd), mode);
}

void Model::runCommands(Record cmd, char mode)
{
    if (!cmd)
        return;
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
    prepareCommand(cmd.get());
    if (!changesState(cmd.get())) {
        runCommands(std::move(cmd), NewCommand);
        return;
    }
    m_stateLock.lockForWrite();
    m_holdsStateLock = true;
    runCommands(std::move(cmd), NewCommand);
    m_holdsStateLock = false;
    m_stateLock.unlock();
}

bool Model::changesState(const BaseTask* cmd)
{
    switch (cmd->code()) {
    // These only read the state (and write files of it) on the one thread that changes it.
    case BaseTask::SaveProject:
    case BaseTask::ExportPresetGroup:
    case BaseTask::SequenceItemsForRenderer:
    case BaseTask::ListPresetGroups:
    case BaseTask::ListPresetsOfGroup:
    case BaseTask::ListPresetGroupsForDialog:
    case BaseTask::ListPresetsOfGroupForDialog:
    case BaseTask::ListPresetsOfGroupForWidget:
        return false;
    default:
        return true;
    }
}

void Model::outsideStateLock(const std::function<void()>& work)
{
    if (!m_holdsStateLock) {
        work();
        return;
    }
    m_stateLock.unlock();
    work();
    m_stateLock.lockForWrite();
}

void Model::fileStep(Record step, char mode)
{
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
    if (mode == NewCommand && !opensGroup)
        clearList(m_redoList);
}

void Model::noticeUnsavedChanges()
{
    if (m_unsavedNoticed)
        return;
    m_unsavedNoticed = true;
    emit unsavedChangesNoticed();
}

void Model::clearList(QList<BaseTask*>& list)
{
    m_deleter.releaseAll(list);
    list.clear();
}

Model::Record Model::takeNewest(QList<BaseTask*>& list)
{
    return Record(list.takeFirst());
}

Model::Record Model::dispatchHistory(Record cmd, char mode)
{
    const Handler handler = m_historyHandlers.value(cmd->command(), nullptr);
    return handler ? (this->*handler)(std::move(cmd), mode) : std::move(cmd);
}

Model::Record Model::dispatchProject(Record cmd, char)
{
    const ProjectHandler handler = m_projectHandlers.value(cmd->command(), nullptr);
    return handler ? (this->*handler)(std::move(cmd)) : std::move(cmd);
}

Model::Record Model::dispatchClip(Record cmd, char mode)
{
    const uint32_t command = cmd->command();
    const Handler handler = m_clipHandlers.value(command, nullptr);
    Record result = handler ? (this->*handler)(std::move(cmd), mode) : std::move(cmd);
    if (mode != NewCommand && m_current)
        emit viewNeedRefresh(m_current->getSettings());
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
    auto apply = std::make_unique<BaseTask>(BaseTask::ApplyPreset,
                                            PresetApplication{m_current->getPresetUUID(), {clipId}});
    if (mode == NewCommand)
        result.reset();
    // Filed like any recorded edit: a new one clears the redo list and marks the project unsaved.
    fileStep(std::move(apply), mode);
    m_current->setPresetUUID(QByteArray());
    emit sequenceItemGotPreset(QByteArray(), clipId);
    return result;
}

Model::Record Model::undo(Record, char)
{
    if (m_undoList.isEmpty())
        return nullptr;
    Record step = takeNewest(m_undoList);
    const bool group = step->code() == BaseTask::GroupEnd;
    runCommands(std::move(step), UndoCommand);
    if (!group)
        return nullptr;
    while (!m_undoList.isEmpty() && m_undoList.first()->code() != BaseTask::GroupBegin)
        runCommands(takeNewest(m_undoList), UndoCommand);
    if (!m_undoList.isEmpty())
        runCommands(takeNewest(m_undoList), UndoCommand);
    return nullptr;
}

Model::Record Model::redo(Record, char)
{
    if (m_redoList.isEmpty())
        return nullptr;
    Record step = takeNewest(m_redoList);
    const bool group = step->code() == BaseTask::GroupBegin;
    runCommands(std::move(step), RedoCommand);
    while (group && !m_redoList.isEmpty()) {
        Record next = takeNewest(m_redoList);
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

Model::Record Model::restoreSettingsSnapshot(Record cmd, char)
{
    SettingsSnapshot* snapshot = cmd->payload<SettingsSnapshot>();
    SequenceItem* item = snapshot ? getSequenceItemForId(snapshot->sequenceItemId) : nullptr;
    if (!item || !item->getSettings())
        return cmd;
    ClipSettings* settings = item->getSettings();
    ClipSettings previous(*settings);
    const QByteArray previousPreset = item->getPresetUUID();
    settings->copyGradeFrom(&snapshot->settings);
    item->setPresetUUID(snapshot->presetId);
    if (item == m_current)
        emit currentSettingsReset(settings);
    emit sequenceItemGotPreset(snapshot->presetId, snapshot->sequenceItemId);
    // The record now puts back what was there: undo and redo swap the two.
    snapshot->settings = previous;
    snapshot->presetId = previousPreset;
    return cmd;
}

SequenceItem* Model::getSequenceItemForId(const QByteArray& id) const
{
    for (SequenceItem* item : m_shotList) {
        if (item->getUuid().toByteArray() == id)
            return item;
    }
    return nullptr;
}

ClipSettings* Model::currentSettings() const
{
    return m_current ? m_current->getSettings() : nullptr;
}

} // namespace Velora
