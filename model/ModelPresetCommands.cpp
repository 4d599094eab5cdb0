/*
 * Runs the commands on presets and preset groups against the preset store, and tells the views
 * what changed. A command that can be undone answers its opposite: deleting answers a restore that
 * carries the preset, creating a group answers its removal, and moves and renames reuse their own
 * shape with the old values. Copying files its steps itself, while listing, exporting and
 * importing leave none. Where the store is written to disk, the changes views can read are made
 * first, because the state lock is let go during the write.
 */
#include "model/Model.h"

#include "model/PresetStore.h"

#include <QCoreApplication>
#include <QDebug>

// The preset commands behave the same in every mode; without a store each drops its record.

namespace Velora {

// Takes over the record: the list holds a raw pointer from here on. Redoing files on the undo list
// just like a new command. Neither list is cleared here; that is left to the caller.
void Model::prependStep(Record step, char mode)
{
    if (mode == UndoCommand)
        m_redoList.prepend(step.release());
    else
        m_undoList.prepend(step.release());
}

void Model::writePresetStore()
{
    emit longOperationBegin();
    // The lock is let go for the file access, so callers must have finished every change a view
    // can read, or a reader could see half a command.
    outsideStateLock([this] { m_presets->writePresetsToDisk(); });
    emit longOperationEnded();
}

Model::Record Model::saveAsPreset(Record cmd)
{
    qDebug() << "Saving current settings as preset";
    const int32_t* groupId = cmd->payload<int32_t>();
    if (!m_presets || !groupId)
        return nullptr;
    // Without a current clip no preset is made and the answer stays null, so no undo step is
    // recorded.
    const Preset* preset = currentSettings() ? m_presets->createPreset(currentSettings(), *groupId) : nullptr;
    const int32_t group = *groupId;
    Record answer;
    if (preset) {
        const QByteArray id = preset->getId();
        emit presetNeedThumbnail(id);
        emit presetsListChanged(m_presets->getPresetsFromGroup(group));
        // The clip is linked to the preset just made from its settings, before the store is
        // written and the lock let go.
        m_current->setPresetUUID(id);
        emit sequenceItemGotPreset(id, m_current->getUuid().toByteArray());
        answer = std::make_unique<BaseTask>(BaseTask::DeletePreset, id);
    }
    writePresetStore();
    return answer;
}

// The notification carries a pointer, not a copy of the groups, so receivers read them under the
// state lock.
Model::Record Model::listPresetGroups(Record cmd)
{
    if (m_presets)
        emit presetsGroupChanged(m_presets->getGroups());
    return nullptr;
}

Model::Record Model::listPresetGroupsForDialog(Record cmd)
{
    if (m_presets)
        emit presetsGroupChangedForDialog(m_presets->getGroups());
    return nullptr;
}

Model::Record Model::listPresetsOfGroup(Record cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChanged(m_presets->getPresetsFromGroup(*groupId));
    return nullptr;
}

Model::Record Model::listPresetsOfGroupForDialog(Record cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChangedForDialog(m_presets->getPresetsFromGroup(*groupId));
    return nullptr;
}

Model::Record Model::listPresetsOfGroupForWidget(Record cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    if (m_presets && groupId)
        emit presetsListChangedForWidget(m_presets->getPresetsFromGroup(*groupId));
    return nullptr;
}

Model::Record Model::deletePreset(Record cmd)
{
    const QByteArray* presetId = cmd->payload<QByteArray>();
    const QByteArray id = presetId ? *presetId : QByteArray();
    // An unknown id ends here, before any notification or disk write.
    if (!m_presets || !m_presets->getPresetForId(id))
        return nullptr;
    std::optional<PresetCopy> removed = m_presets->removePreset(id);
    emit presetRemoved(id);
    writePresetStore();
    // The answer carries the whole preset and its group id, so undoing does not depend on anything
    // the store still keeps of it.
    return std::make_unique<BaseTask>(BaseTask::RestoreDeletedPreset, std::in_place_type<PresetCopy>,
                                      removed->groupId, removed->preset);
}

Model::Record Model::restoreDeletedPreset(Record cmd)
{
    const PresetCopy* copy = cmd->payload<PresetCopy>();
    if (!m_presets || !copy)
        return nullptr;
    // A group that is gone cannot take the preset back: the record keeps it for a later try.
    if (!m_presets->restorePreset(*copy))
        return cmd;
    const QByteArray id = copy->preset.getId();
    emit currentPresetsGroupDisplayedShouldRefresh();
    return std::make_unique<BaseTask>(BaseTask::DeletePreset, id);
}

Model::Record Model::createPresetGroup(Record cmd)
{
    const QString* name = cmd->payload<QString>();
    if (!m_presets || !name)
        return nullptr;
    const PresetGroup* group = m_presets->createNewGroup(*name);
    emit presetGroupCreated(group);
    // Only the id is needed: removing the group takes it out of the store whole and keeps it in
    // that command's own answer.
    return std::make_unique<BaseTask>(BaseTask::RemovePresetGroup, int32_t(group->getId()));
}

Model::Record Model::removePresetGroup(Record cmd)
{
    const int32_t* groupId = cmd->payload<int32_t>();
    // takeGroup hands the group over to this handler. The answer below owns it from then on, so
    // the group lives as long as its history record.
    PresetGroup* group = m_presets && groupId ? m_presets->takeGroup(*groupId) : nullptr;
    if (!group)
        return nullptr;
    emit presetGroupRemoved(group->getId());
    return std::make_unique<BaseTask>(BaseTask::ReinsertPresetGroup, std::unique_ptr<PresetGroup>(group));
}

Model::Record Model::reinsertPresetGroup(Record cmd)
{
    auto* held = cmd->payload<std::unique_ptr<PresetGroup>>();
    // Released only when there is a store to take it; otherwise the record keeps the group and
    // frees it on return.
    PresetGroup* group = m_presets && held ? held->release() : nullptr;
    if (!group)
        return nullptr;
    m_presets->insertGroup(group);
    emit presetGroupCreated(group);
    return std::make_unique<BaseTask>(BaseTask::RemovePresetGroup, int32_t(group->getId()));
}

Model::Record Model::renamePresetGroup(Record cmd)
{
    const GroupIdAndText* rename = cmd->payload<GroupIdAndText>();
    const PresetGroup* group = m_presets && rename ? m_presets->getGroup(rename->groupId) : nullptr;
    if (!group)
        return nullptr;
    const GroupIdAndText request = *rename;
    // Built before the rename, while the group still has its old name. Renaming group 4 from A to
    // B answers a rename of group 4 to A.
    auto answer = std::make_unique<BaseTask>(BaseTask::RenamePresetGroup,
                                             GroupIdAndText{request.groupId, group->getName()});
    m_presets->renamePresetGroup(request.groupId, request.text);
    writePresetStore();
    emit presetGroupRenamed(request.groupId, request.text);
    return answer;
}

Model::Record Model::movePresets(Record cmd)
{
    PresetsTransfer* transfer = cmd->payload<PresetsTransfer>();
    // Presets taken out for a group that is gone would be lost: nothing moves, nothing is recorded.
    if (!m_presets || !transfer || !m_presets->getGroup(std::get<1>(*transfer)))
        return nullptr;
    // Bound by reference, so the swap after the loop changes the record itself.
    auto& [source, target, ids] = *transfer;
    for (const QByteArray& id : qAsConst(ids)) {
        qDebug() << "Move" << id << "from group" << source << "to group" << target;
        std::optional<PresetCopy> removed = m_presets->removePreset(id);
        // A preset deleted meanwhile is skipped, and the rest still move.
        if (!removed)
            continue;
        removed->groupId = target;
        m_presets->restorePreset(*removed);
    }
    // Turns the record into its own opposite: a move from group 2 to group 5 becomes one from 5 to
    // 2. It must wait until after the loop, which still reads target.
    std::swap(source, target);
    emit currentPresetsGroupDisplayedShouldRefresh();
    // Both groups' files now, so that a crash cannot undo the move.
    writePresetStore();
    return cmd;
}

Model::Record Model::copyPresets(Record cmd)
{
    const PresetsTransfer* transfer = cmd->payload<PresetsTransfer>();
    if (!m_presets || !transfer || !m_presets->getGroup(std::get<1>(*transfer)))
        return nullptr;
    const auto& [source, target, ids] = *transfer;
    Q_UNUSED(source);
    // A single copy needs no brackets, as it is one step already.
    const bool group = ids.size() >= 2;
    if (group)
        prependStep(std::make_unique<BaseTask>(BaseTask::GroupBegin), NewCommand);
    for (const QByteArray& id : ids) {
        const Preset* original = m_presets->getPresetForId(id);
        if (!original)
            continue;
        PresetCopy copy(target, Preset(*original, false));
        // Numbered before it is handed to the store, which is given the finished copy.
        copy.preset.setNumber(m_presets->nextPresetNumber());
        m_presets->restorePreset(copy);
        m_presets->copyThumbnail(id, copy.preset.getId());
        // Undoing a copy means deleting it, so each copy gets its own step. For two copies the
        // undo list reads, newest first, End, second, first, Begin.
        prependStep(std::make_unique<BaseTask>(BaseTask::DeletePreset, copy.preset.getId()), NewCommand);
        QCoreApplication::processEvents();
    }
    if (group)
        prependStep(std::make_unique<BaseTask>(BaseTask::GroupEnd), NewCommand);
    emit currentPresetsGroupDisplayedShouldRefresh();
    return nullptr;
}

Model::Record Model::renamePreset(Record cmd)
{
    PresetIdAndName* rename = cmd->payload<PresetIdAndName>();
    const Preset* preset = m_presets && rename ? m_presets->getPresetForId(rename->presetId) : nullptr;
    if (!preset)
        return nullptr;
    // Kept before the store changes the name; it then replaces the new name in the record, which
    // so becomes the rename back.
    const QString previous = preset->getName();
    m_presets->renamePreset(rename->presetId, rename->name);
    emit presetRenamed(rename->presetId, rename->name);
    rename->name = previous;
    return cmd;
}

Model::Record Model::exportPresetGroup(Record cmd)
{
    const GroupIdAndText* request = cmd->payload<GroupIdAndText>();
    if (!m_presets || !request)
        return nullptr;
    // The pair is sent whether or not the export succeeds, so a view that shows progress is always
    // released. Nothing in the project changes, hence no step.
    emit longOperationBegin();
    // The store says why a failed export failed.
    m_presets->exportPresetGroup(request->groupId, request->text);
    emit longOperationEnded();
    return nullptr;
}

Model::Record Model::importPresetGroup(Record cmd)
{
    const QString* path = cmd->payload<QString>();
    if (!m_presets || !path)
        return nullptr;
    emit longOperationBegin();
    const int id = m_presets->importPresetGroup(*path);
    // A file that cannot be imported is the store's to name, with what is wrong with it.
    if (id >= 0) {
        // Calls the store directly instead of writePresetStore, whose own pair of long-operation
        // notifications would end the one opened above too early.
        outsideStateLock([this] { m_presets->writePresetsToDisk(); });
        emit presetsGroupChanged(m_presets->getGroups());
        emit presetsGroupChangedForDialog(m_presets->getGroups());
        QCoreApplication::processEvents();
        // Sent after both group lists, so the new group has been announced before it is to be
        // selected.
        emit newPresetGroupSelected(id);
    }
    emit longOperationEnded();
    return nullptr;
}

} // namespace Velora
