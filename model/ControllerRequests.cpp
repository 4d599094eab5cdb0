/*
 * Translates calls from the views into BaseTask records and hands them over without waiting for a
 * result. A slot picks the command code and packs its arguments into one payload; request builds
 * the record, and queueTask counts and pushes it. Records are pushed in the order of the calls,
 * which matters for pairs such as GroupBegin and GroupEnd. Without a model or a task manager a
 * call has no effect, and anything it was given to own is freed.
 */
#include "model/Controller.h"

// The views' requests: each becomes one command record on the task thread's queue.

namespace Velora {

// The arguments after the code become the record's payload with their types unchanged. The Model
// reads a payload back by type, as in payload<SettingsSnapshot>(), so the type passed here and the
// one the handler asks for have to agree. Several values travel together in one struct.
template <typename... Payload> void Controller::request(uint32_t code, Payload&&... payload)
{
    // Before a model is attached nothing is built.
    if (m_model)
        queueTask(std::make_unique<BaseTask>(code, std::forward<Payload>(payload)...));
}

void Controller::queueTask(std::unique_ptr<BaseTask> task)
{
    // Returning here destroys the record together with what its payload owns, and leaves it out of
    // the count.
    if (!m_taskManager)
        return;
    // The count goes up before the push: once pushed, the record can be taken by the other thread
    // at once, and the count must already include it.
    ++m_commandsOutstanding;
    m_queue.push(std::move(task));
}

void Controller::undoTriggered()
{
    request(BaseTask::Undo);
}

void Controller::redoTriggered()
{
    request(BaseTask::Redo);
}

// Begin and end must come as a pair, begin first. The steps recorded between them are undone and
// redone as one, and a pair with nothing recorded between them leaves no step in the history.
void Controller::groupOfCommandsTriggered(bool beginning)
{
    request(beginning ? BaseTask::GroupBegin : BaseTask::GroupEnd);
}

void Controller::shotToBeAddedToShotList(const QString& path, bool toCheck)
{
    request(toCheck ? BaseTask::PushAsset : BaseTask::PushAssetWithoutCheck, path);
}

void Controller::shotToBeDeletedFromShotList(const QByteArray& sequenceItemId)
{
    request(BaseTask::RemoveShot, sequenceItemId);
}

void Controller::shotToBeSelectedForPlayback(const QByteArray& sequenceItemId)
{
    request(BaseTask::SelectShot, sequenceItemId);
}

void Controller::defaultProfileChangedFromUI(uint profile)
{
    request(BaseTask::ChangeDefaultProfile, uint32_t(profile));
}

// The path travels with ClearProject. newFileLoaded sends ProjectLoaded as a command of its own,
// so other records can lie between the two.
void Controller::newFileToLoad(const QString& path)
{
    request(BaseTask::ClearProject, path);
}

void Controller::newFileLoaded()
{
    request(BaseTask::ProjectLoaded);
}

void Controller::saveProjectToXMLFile(const QString& path)
{
    request(BaseTask::SaveProject, path);
}

void Controller::sourceLengthChanged(const QByteArray& assetId, uint previousFrames, uint frames)
{
    request(BaseTask::FollowSourceLength, SourceLength{assetId, previousFrames, frames});
}

void Controller::importPresetGroupFromUI(const QString& path)
{
    request(BaseTask::ImportPresetGroup, path);
}

void Controller::exportPresetGroupFromUI(int groupId, const QString& path)
{
    request(BaseTask::ExportPresetGroup, GroupIdAndText{groupId, path});
}

void Controller::savePresetFromUI(int groupId)
{
    request(BaseTask::SaveAsPreset, int32_t(groupId));
}

void Controller::newPresetGroupFromUI(const QString& name)
{
    request(BaseTask::CreatePresetGroup, name);
}

void Controller::presetGroupRenamedFromUI(int groupID, const QString& name)
{
    request(BaseTask::RenamePresetGroup, GroupIdAndText{groupID, name});
}

void Controller::presetDeletedFromUI(const QByteArray& presetId)
{
    request(BaseTask::DeletePreset, presetId);
}

void Controller::presetNameEditedFromUI(const QByteArray& presetId, const QString& name)
{
    request(BaseTask::RenamePreset, PresetIdAndName{presetId, name});
}

void Controller::presetGroupsNeeded()
{
    request(BaseTask::ListPresetGroups);
}

void Controller::presetsListNeededForGroup(int groupID)
{
    request(BaseTask::ListPresetsOfGroup, int32_t(groupID));
}

// Same question as presetGroupsNeeded under another code: the code is what tells the Model which
// asker the answer is for.
void Controller::presetGroupsNeededByDialog()
{
    request(BaseTask::ListPresetGroupsForDialog);
}

void Controller::presetsListNeededForGroupByDialog(int groupID)
{
    request(BaseTask::ListPresetsOfGroupForDialog, int32_t(groupID));
}

void Controller::presetsListNeededForGroupByWidget(int groupID)
{
    request(BaseTask::ListPresetsOfGroupForWidget, int32_t(groupID));
}

// The payload names the clips, so the Model accepts this even when the clip shown has lost its
// file. Edits that act on the shown clip are refused in that case.
void Controller::newPresetAppliedFromUI(const QByteArray& presetId, const QByteArrayList& sequenceItemIds)
{
    request(BaseTask::ApplyPreset, PresetApplication{presetId, sequenceItemIds});
}

void Controller::presetsMovedFromUI(const Velora::PresetsTransfer& transfer)
{
    request(BaseTask::MovePresets, transfer);
}

void Controller::presetsCopiedFromUI(const Velora::PresetsTransfer& transfer)
{
    request(BaseTask::CopyPresets, transfer);
}

void Controller::positionChangedFromUI(int frame)
{
    request(BaseTask::ChangePosition, int32_t(frame));
}

void Controller::resetAllSettingsFromUI()
{
    request(BaseTask::ResetAllSettings);
}

void Controller::sourceTypeChangedFromUI(uint profile)
{
    request(BaseTask::SetSourceType, uint32_t(profile));
}

void Controller::sourceTypeChangedForAllFromUI(uint profile)
{
    request(BaseTask::SetSourceTypeForAll, uint32_t(profile));
}

void Controller::exposureAmountChangedFromUI(float value)
{
    request(BaseTask::SetExposure, value);
}

void Controller::kelvinAmountChangedFromUI(float value)
{
    request(BaseTask::SetKelvin, value);
}

void Controller::stockTypeChangedFromUI(const QString& stock)
{
    request(BaseTask::SetStockType, stock);
}

void Controller::stockAmountChangedFromUI(int value)
{
    request(BaseTask::SetStockAmount, int32_t(value));
}

void Controller::curveAmountChangedFromUI(int value)
{
    request(BaseTask::SetCurveAmount, int32_t(value));
}

void Controller::grainSizeChangedFromUI(const QString& grain)
{
    request(BaseTask::SetGrainSize, grain);
}

void Controller::grainAmountChangedFromUI(int value)
{
    request(BaseTask::SetGrainAmount, int32_t(value));
}

void Controller::lowWheelChangedFromUI(const Velora::ColorWheelData& value)
{
    request(BaseTask::SetLowWheel, value);
}

void Controller::midWheelChangedFromUI(const Velora::ColorWheelData& value)
{
    request(BaseTask::SetMidWheel, value);
}

void Controller::highWheelChangedFromUI(const Velora::ColorWheelData& value)
{
    request(BaseTask::SetHighWheel, value);
}

void Controller::saturationAmountChangedFromUI(float value)
{
    request(BaseTask::SetSaturation, value);
}

void Controller::liftAmountChangedFromUI(float value)
{
    request(BaseTask::SetLift, value);
}

void Controller::gammaAmountChangedFromUI(float value)
{
    request(BaseTask::SetGamma, value);
}

void Controller::gainAmountChangedFromUI(float value)
{
    request(BaseTask::SetGain, value);
}

void Controller::histogramSliderChangedFromUI(const Velora::HistogramSliderData& value)
{
    request(BaseTask::SetHistogramSlider, value);
}

// Like the starting and ending points, this leaves the clip linked to its preset, while a grading
// edit such as exposure breaks the link.
void Controller::showOriginalStateChangedFromUI(bool value)
{
    request(BaseTask::SetShowOriginal, value);
}

void Controller::startingPointChangedFromUI(uint frame)
{
    request(BaseTask::SetStartingPoint, uint32_t(frame));
}

void Controller::endingPointChangedFromUI(uint frame)
{
    request(BaseTask::SetEndingPoint, uint32_t(frame));
}

// The about-to-change requests carry no value, yet the Model treats them as edits of the shown
// clip: they are refused when its file is missing, and they already unlink the clip from its
// preset.
void Controller::exposureAmountAboutToChangeFromUI()
{
    request(BaseTask::ExposureAboutToChange);
}

void Controller::kelvinAmountAboutToChangeFromUI()
{
    request(BaseTask::KelvinAboutToChange);
}

void Controller::stockAmountAboutToChangeFromUI()
{
    request(BaseTask::StockAmountAboutToChange);
}

void Controller::curveAmountAboutToChangeFromUI()
{
    request(BaseTask::CurveAmountAboutToChange);
}

void Controller::grainAmountAboutToChangeFromUI()
{
    request(BaseTask::GrainAmountAboutToChange);
}

void Controller::lowWheelAboutToChangeFromUI()
{
    request(BaseTask::LowWheelAboutToChange);
}

void Controller::midWheelAboutToChangeFromUI()
{
    request(BaseTask::MidWheelAboutToChange);
}

void Controller::highWheelAboutToChangeFromUI()
{
    request(BaseTask::HighWheelAboutToChange);
}

void Controller::saturationAmountAboutToChangeFromUI()
{
    request(BaseTask::SaturationAboutToChange);
}

void Controller::liftAmountAboutToChangeFromUI()
{
    request(BaseTask::LiftAboutToChange);
}

void Controller::gammaAmountAboutToChangeFromUI()
{
    request(BaseTask::GammaAboutToChange);
}

void Controller::gainAmountAboutToChangeFromUI()
{
    request(BaseTask::GainAboutToChange);
}

void Controller::histogramSliderAboutToChangeFromUI()
{
    request(BaseTask::HistogramSliderAboutToChange);
}

// Takes ownership of the item on entry, so the caller must not delete it afterwards, whether or
// not a model is attached.
void Controller::sequenceItemToBeAddedToShotList(SequenceItem* item)
{
    // The record owns the item and its settings until the Model takes them.
    BaseTask::OwnedSequenceItem owned(item);
    // The item moves into the record only inside this branch. With no model, owned still holds it
    // and frees it on return; with no task manager, queueTask frees it along with the record.
    if (m_model)
        queueTask(std::make_unique<BaseTask>(BaseTask::AddSequenceItem, std::move(owned)));
}

// Takes over the list object itself, which must have been created with new because the unique_ptr
// ends its life with delete.
void Controller::rendererNeedSequenceItemsFromUuids(QList<QByteArray>* sequenceItemIds)
{
    std::unique_ptr<QList<QByteArray>> owned(sequenceItemIds);
    if (m_model)
        queueTask(std::make_unique<BaseTask>(BaseTask::SequenceItemsForRenderer, std::move(owned)));
}

} // namespace Velora
