#include "model/Model.h"

#include "model/PresetStore.h"

#include <QCoreApplication>
#include <QDebug>

// The preset commands behave the same in every mode; without a store each drops its record.

namespace Velora {

void Model::prependStep(BaseTask* step, char mode)
{
    if (mode == UndoCommand)
        m_redoList.prepend(step);
    else
        m_undoList.prepend(step);
}

void Model::writePresetStore()
{
    emit longOperationBegin();
    outsideStateLock([this] { m_presets->writePresetsToDisk(); });
    emit longOperationEnded();
}

BaseTask* Model::saveAsPreset(BaseTask* cmd)
{
    qDebug() << "Saving current settings as preset";
    const int32_t* groupId = cmd->payload<int32_t>();
    if (!m_presets || !groupId)
        return discard(cmd);
    const Preset* preset = currentSettings() ? m_presets->createPreset(currentSettings(), *groupId) : nullptr;
    const int32_t group = *groupId;
    delete cmd;
    BaseTask* answer = nullptr;
    if (preset) {
        const QByteArray id = preset->getId();
        emit presetNeedThumbnail(id);
        emit presetsListChanged(m_presets->getPresetsFromGroup(group));
        m_current->setPresetUUID(id);
        emit sequenceItemGotPreset(id, m_current->getUuid().toByteArray());
        answer = new BaseTask(BaseTask::DeletePreset, id);
    }
    writePresetStore();
    return answer;
}

BaseTask* Model::listPresetGroups(BaseTask* cmd)
{
    if (m_presets)
        emit presetsGroupChanged(m_presets->getGroups());
    return discard(cmd);
}

BaseTask* Model::listPresetGroupsForDialog(BaseTask* cmd)
{
    if (m_presets)
        emit presetsGroupChangedForDialog(m_presets->getGroups());
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroup(BaseTask* cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChanged(m_presets->getPresetsFromGroup(*groupId));
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroupForDialog(BaseTask* cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChangedForDialog(m_presets->getPresetsFromGroup(*groupId));
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroupForWidget(BaseTask* cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChangedForWidget(m_presets->getPresetsFromGroup(*groupId));
    return discard(cmd);
}

BaseTask* Model::deletePreset(BaseTask* cmd)
{
    const QByteArray* presetId = cmd->payload<QByteArray>();
    const QByteArray id = presetId ? *presetId : QByteArray();
    delete cmd;
    if (!m_presets || !m_presets->getPresetForId(id))
        return nullptr;
    std::optional<PresetCopy> removed = m_presets->removePreset(id);
    emit presetRemoved(id);
    writePresetStore();
    return new BaseTask(BaseTask::RestoreDeletedPreset, std::in_place_type<PresetCopy>, removed->groupId,
                        removed->preset);
}

BaseTask* Model::restoreDeletedPreset(BaseTask* cmd)
{
    const PresetCopy* copy = cmd->payload<PresetCopy>();
    if (!m_presets || !copy)
        return discard(cmd);
    // A group that is gone cannot take the preset back: the record keeps it for a later try.
    if (!m_presets->restorePreset(*copy))
        return cmd;
    const QByteArray id = copy->preset.getId();
    delete cmd;
    emit currentPresetsGroupDisplayedShouldRefresh();
    return new BaseTask(BaseTask::DeletePreset, id);
}

BaseTask* Model::createPresetGroup(BaseTask* cmd)
{
    const QString* name = cmd->payload<QString>();
    if (!m_presets || !name)
        return discard(cmd);
    const PresetGroup* group = m_presets->createNewGroup(*name);
    delete cmd;
    emit presetGroupCreated(group);
    return new BaseTask(BaseTask::RemovePresetGroup, int32_t(group->getId()));
}

BaseTask* Model::removePresetGroup(BaseTask* cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    PresetGroup* group = m_presets && groupId ? m_presets->takeGroup(*groupId) : nullptr;
    delete cmd;
    if (!group)
        return nullptr;
    emit presetGroupRemoved(group->getId());
    return new BaseTask(BaseTask::ReinsertPresetGroup, std::unique_ptr<PresetGroup>(group));
}

BaseTask* Model::reinsertPresetGroup(BaseTask* cmd)
{
    auto* held = cmd->payload<std::unique_ptr<PresetGroup>>();
    PresetGroup* group = m_presets && held ? held->release() : nullptr;
    delete cmd;
    if (!group)
        return nullptr;
    m_presets->insertGroup(group);
    emit presetGroupCreated(group);
    return new BaseTask(BaseTask::RemovePresetGroup, int32_t(group->getId()));
}

BaseTask* Model::renamePresetGroup(BaseTask* cmd)
{
    const GroupIdAndText* rename = cmd->payload<GroupIdAndText>();
    const PresetGroup* group = m_presets && rename ? m_presets->getGroup(rename->groupId) : nullptr;
    if (!group)
        return discard(cmd);
    const GroupIdAndText request = *rename;
    delete cmd;
    auto* answer =
        new BaseTask(BaseTask::RenamePresetGroup, GroupIdAndText{request.groupId, group->getName()});
    m_presets->renamePresetGroup(request.groupId, request.text);
    writePresetStore();
    emit presetGroupRenamed(request.groupId, request.text);
    return answer;
}

BaseTask* Model::movePresets(BaseTask* cmd)
{
    PresetsTransfer* transfer = cmd->payload<PresetsTransfer>();
    // Presets taken out for a group that is gone would be lost: nothing moves, nothing is recorded.
    if (!m_presets || !transfer || !m_presets->getGroup(std::get<1>(*transfer)))
        return discard(cmd);
    auto& [source, target, ids] = *transfer;
    for (const QByteArray& id : qAsConst(ids)) {
        qDebug() << "Move" << id << "from group" << source << "to group" << target;
        std::optional<PresetCopy> removed = m_presets->removePreset(id);
        if (!removed)
            continue;
        removed->groupId = target;
        m_presets->restorePreset(*removed);
    }
    std::swap(source, target);
    emit currentPresetsGroupDisplayedShouldRefresh();
    return cmd;
}

BaseTask* Model::copyPresets(BaseTask* cmd)
{
    const PresetsTransfer* transfer = cmd->payload<PresetsTransfer>();
    if (!m_presets || !transfer || !m_presets->getGroup(std::get<1>(*transfer)))
        return discard(cmd);
    const auto& [source, target, ids] = *transfer;
    Q_UNUSED(source);
    const bool group = ids.size() >= 2;
    if (group)
        m_undoList.prepend(new BaseTask(BaseTask::GroupBegin));
    for (const QByteArray& id : ids) {
        const Preset* original = m_presets->getPresetForId(id);
        if (!original)
            continue;
        PresetCopy copy(target, Preset(*original, false));
        copy.preset.setNumber(m_presets->nextPresetNumber());
        m_presets->restorePreset(copy);
        m_presets->copyThumbnail(id, copy.preset.getId());
        m_undoList.prepend(new BaseTask(BaseTask::DeletePreset, copy.preset.getId()));
        QCoreApplication::processEvents();
    }
    if (group)
        m_undoList.prepend(new BaseTask(BaseTask::GroupEnd));
    emit currentPresetsGroupDisplayedShouldRefresh();
    return discard(cmd);
}

BaseTask* Model::renamePreset(BaseTask* cmd)
{
    PresetIdAndName* rename = cmd->payload<PresetIdAndName>();
    const Preset* preset = m_presets && rename ? m_presets->getPresetForId(rename->presetId) : nullptr;
    if (!preset)
        return discard(cmd);
    const QString previous = preset->getName();
    m_presets->renamePreset(rename->presetId, rename->name);
    emit presetRenamed(rename->presetId, rename->name);
    rename->name = previous;
    return cmd;
}

BaseTask* Model::exportPresetGroup(BaseTask* cmd)
{
    const GroupIdAndText* request = cmd->payload<GroupIdAndText>();
    if (!m_presets || !request)
        return discard(cmd);
    emit longOperationBegin();
    if (!m_presets->exportPresetGroup(request->groupId, request->text))
        qCritical() << "There has been an error when trying to export your presets group.";
    emit longOperationEnded();
    return discard(cmd);
}

BaseTask* Model::importPresetGroup(BaseTask* cmd)
{
    const QString* path = cmd->payload<QString>();
    if (!m_presets || !path)
        return discard(cmd);
    emit longOperationBegin();
    const int id = m_presets->importPresetGroup(*path);
    if (id < 0) {
        qCritical() << "There has been an error when trying to import your presets group.";
    } else {
        outsideStateLock([this] { m_presets->writePresetsToDisk(); });
        emit presetsGroupChanged(m_presets->getGroups());
        emit presetsGroupChangedForDialog(m_presets->getGroups());
        QCoreApplication::processEvents();
        emit newPresetGroupSelected(id);
    }
    emit longOperationEnded();
    return discard(cmd);
}

} // namespace Velora
