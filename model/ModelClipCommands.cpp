/*
 * Edits clip settings on the task thread and produces the records that undo those edits. The
 * handlers that set one value of the current clip go through runSet, which reads the old value,
 * writes and announces the new one, and can leave the old value in the same record as the answer.
 * Values that are dragged need two kinds of record in order: an about-to-change record, whose
 * answer is the undo step, then set records that add no step of their own. Resetting and applying
 * a preset replace many values at once, so they file a whole snapshot of the clip first and return
 * null.
 */
#include "model/Model.h"

#include "model/PresetStore.h"

#include <QCoreApplication>

#include <memory>
#include <type_traits>

namespace Velora {

// The payload must hold exactly a V, the type the record was built with. The record is recycled:
// after the write it carries the value that was replaced, so running the answer puts that value
// back and yields the opposite step in turn.
template <typename V, typename Read, typename Write>
Model::Record Model::runSet(Record cmd, char mode, SetKind kind, Read read, Write write)
{
    V* value = cmd->payload<V>();
    // A command can outlive the clip it was meant for.
    if (!value || !currentSettings())
        return nullptr;
    // Read before the write, since afterwards the old value is gone from the clip.
    V previous = read();
    write(*value);
    if (mode == NewCommand) {
        // Edits that record no step still change the project.
        noticeUnsavedChanges();
        // A dragged value sends many of these, and one step for each would flood the undo list.
        // The step for the whole drag comes from the matching about-to-change command. In the undo
        // and redo modes the code goes on, because there the old value is needed for the opposite
        // list.
        if (kind == SetKind::Value)
            return nullptr;
    }
    *value = std::move(previous);
    return cmd;
}

// Fits settings whose getter, setter and notification each deal with that one value. Settings
// announced together with others call runSet with their own lambdas instead.
template <typename V, typename Getter, typename Setter, typename Notice>
Model::Record Model::setSetting(Record cmd, char mode, SetKind kind, Getter getter, Setter setter,
                                Notice notice)
{
    return runSet<V>(
        std::move(cmd), mode, kind, [&] { return V((currentSettings()->*getter)()); },
        [&](const V& value) {
            (currentSettings()->*setter)(value);
            // Sent after the setter, so a view that reads the settings on this notification finds
            // the new value already stored.
            emit(this->*notice)(value);
        });
}

// The incoming record only marks the start of a drag: its payload is not looked at, and it is
// freed on return. Without a current clip's settings there is nothing to remember, and no step is
// answered.
template <typename Getter> Model::Record Model::aboutToChange(Record, uint32_t setCode, Getter getter)
{
    const ClipSettings* settings = currentSettings();
    if (!settings)
        return nullptr;
    using V = std::decay_t<decltype((settings->*getter)())>;
    // V is deduced from the getter with references and const stripped, so the record owns its own
    // copy. It has to match the type the handler of setCode asks for: a getter changed to return
    // double would no longer fit a set handler that reads a float.
    return std::make_unique<BaseTask>(setCode, V((settings->*getter)()));
}

// Copies the settings by value, so later edits of the clip leave the snapshot untouched. The clip
// is named by its UUID bytes, not by a pointer.
Model::Record Model::snapshotOf(const SequenceItem* item)
{
    return std::make_unique<BaseTask>(
        BaseTask::RestoreSettingsSnapshot,
        SettingsSnapshot{item->getPresetUUID(), *item->getSettings(), item->getUuid().toByteArray()});
}

// Source and stock share one notification, so the stock name is sent along unchanged. Being a
// single choice and not a drag, it records its own step.
Model::Record Model::setSourceType(Record cmd, char mode)
{
    return runSet<uint32_t>(
        std::move(cmd), mode, SetKind::Swap, [this] { return currentSettings()->getSourceType(); },
        [this](uint32_t profile) {
            currentSettings()->setSourceType(profile);
            emit sourceAndOrStockChanged(profile, currentSettings()->getStockName());
        });
}

// Turns one request into a group of ordinary commands, one per clip, each of which files its own
// undo step between the two brackets. That is why this handler itself answers null.
Model::Record Model::setSourceTypeForAll(Record cmd, char)
{
    const uint32_t* value = cmd->payload<uint32_t>();
    if (!value)
        return nullptr;
    const uint32_t profile = *value;
    runCommands(std::make_unique<BaseTask>(BaseTask::GroupBegin), NewCommand);
    // Walks a copy of the list, so a nested command that changed m_shotList could not upset the
    // iteration.
    const QList<SequenceItem*> clips = m_shotList;
    for (SequenceItem* clip : clips) {
        // The current clip takes the command that also notifies the views; the others are changed
        // without a notification.
        if (clip == m_current)
            runCommands(std::make_unique<BaseTask>(BaseTask::SetSourceType, profile), NewCommand);
        else
            runCommands(std::make_unique<BaseTask>(
                            BaseTask::SetSourceTypeOfClip,
                            std::make_unique<ClipProfile>(ClipProfile{profile, &clip->getUuid()})),
                        NewCommand);
    }
    runCommands(std::make_unique<BaseTask>(BaseTask::GroupEnd), NewCommand);
    return nullptr;
}

// Dragging exposure from 0 to 0.5 first runs exposureAboutToChange, which answers SetExposure with
// 0. The SetExposure records of the drag then return null. Undoing runs SetExposure with 0: runSet
// reads 0.5, writes 0, and answers the record now holding 0.5 for redo. The other dragged settings
// work the same way.
Model::Record Model::setExposure(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getExposure,
                             &ClipSettings::setExposure, &Model::exposureAmountChanged);
}

Model::Record Model::setKelvin(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getKelvin,
                             &ClipSettings::setKelvin, &Model::kelvinAmountChanged);
}

Model::Record Model::setStockType(Record cmd, char mode)
{
    return runSet<QString>(
        std::move(cmd), mode, SetKind::Swap, [this] { return currentSettings()->getStockName(); },
        [this](const QString& stock) {
            currentSettings()->setStockName(stock);
            emit sourceAndOrStockChanged(currentSettings()->getSourceType(), stock);
        });
}

Model::Record Model::setStockAmount(Record cmd, char mode)
{
    return setSetting<int32_t>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getStockLUTAmount,
                               &ClipSettings::setStockLUTAmount, &Model::stockAmountChanged);
}

Model::Record Model::setCurveAmount(Record cmd, char mode)
{
    return setSetting<int32_t>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getStockCurveAmount,
                               &ClipSettings::setStockCurveAmount, &Model::curveAmountChanged);
}

// The grain notification carries source, stock and grain together, so the two unchanged values are
// read from the settings when it is sent.
Model::Record Model::setGrainSize(Record cmd, char mode)
{
    return runSet<QString>(
        std::move(cmd), mode, SetKind::Swap, [this] { return currentSettings()->getGrainScaleName(); },
        [this](const QString& grain) {
            ClipSettings* settings = currentSettings();
            settings->setGrainScaleName(grain);
            emit grainSizeChanged(settings->getSourceType(), settings->getStockName(), grain);
        });
}

Model::Record Model::setGrainAmount(Record cmd, char mode)
{
    return setSetting<int32_t>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getGrainAmount,
                               &ClipSettings::setGrainAmount, &Model::grainAmountChanged);
}

Model::Record Model::setLowWheel(Record cmd, char mode)
{
    return setSetting<ColorWheelData>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getLow,
                                      &ClipSettings::setLow, &Model::lowWheelChanged);
}

Model::Record Model::setMidWheel(Record cmd, char mode)
{
    return setSetting<ColorWheelData>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getMid,
                                      &ClipSettings::setMid, &Model::midWheelChanged);
}

Model::Record Model::setHighWheel(Record cmd, char mode)
{
    return setSetting<ColorWheelData>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getHigh,
                                      &ClipSettings::setHigh, &Model::highWheelChanged);
}

Model::Record Model::setLift(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getLift,
                             &ClipSettings::setLift, &Model::liftAmountChanged);
}

Model::Record Model::setGamma(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getGamma,
                             &ClipSettings::setGamma, &Model::gammaAmountChanged);
}

Model::Record Model::setGain(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getGain,
                             &ClipSettings::setGain, &Model::gainAmountChanged);
}

Model::Record Model::setSaturation(Record cmd, char mode)
{
    return setSetting<float>(std::move(cmd), mode, SetKind::Value, &ClipSettings::getSaturation,
                             &ClipSettings::setSaturation, &Model::saturationAmountChanged);
}

Model::Record Model::setHistogramSlider(Record cmd, char mode)
{
    const HistogramSliderData* levels = cmd->payload<HistogramSliderData>();
    const ClipSettings* settings = currentSettings();
    // Levels equal to the present ones stop here in every mode: nothing is written, announced or
    // recorded, and the project is not marked as changed.
    if (levels && settings && *levels == settings->getHistogramSliderData())
        return nullptr;
    return setSetting<HistogramSliderData>(
        std::move(cmd), mode, SetKind::Value, &ClipSettings::getHistogramSliderData,
        &ClipSettings::setHistogramSliderData, &Model::histogramSliderChanged);
}

// A toggle has no drag before it, so each new command answers its own undo step.
Model::Record Model::setShowOriginal(Record cmd, char mode)
{
    return setSetting<bool>(std::move(cmd), mode, SetKind::Swap, &ClipSettings::getOriginal,
                            &ClipSettings::setOriginal, &Model::showOriginalChanged);
}

Model::Record Model::setStartingPoint(Record cmd, char mode)
{
    // A clip never starts after it ends: the reader would be asked for an empty range.
    const uint32_t* frame = cmd->payload<uint32_t>();
    // Equal frames are allowed. With the end at 100, a start of 100 is accepted, while 101 is
    // refused and the present start is sent again, so a view that already showed 101 falls back to
    // it.
    if (frame && m_current && *frame > m_current->getEndingPoint()) {
        emit startPointChanged(&m_current->getUuid(), m_current->getStartingPoint());
        return nullptr;
    }
    return runSet<uint32_t>(
        std::move(cmd), mode, SetKind::Swap, [this] { return m_current->getStartingPoint(); },
        [this](uint32_t frame) {
            m_current->setStartingPoint(frame);
            emit startPointChanged(&m_current->getUuid(), frame);
        });
}

Model::Record Model::setEndingPoint(Record cmd, char mode)
{
    const uint32_t* frame = cmd->payload<uint32_t>();
    // Mirror of the test in setStartingPoint: an end before the start is refused and the present
    // end announced again. Together the two tests keep start <= end, whichever point moves.
    if (frame && m_current && *frame < m_current->getStartingPoint()) {
        emit endPointChanged(&m_current->getUuid(), m_current->getEndingPoint());
        return nullptr;
    }
    return runSet<uint32_t>(
        std::move(cmd), mode, SetKind::Swap, [this] { return m_current->getEndingPoint(); },
        [this](uint32_t frame) {
            m_current->setEndingPoint(frame);
            emit endPointChanged(&m_current->getUuid(), frame);
        });
}

Model::Record Model::setSourceTypeOfClip(Record cmd, char)
{
    auto* pair = cmd->payload<std::unique_ptr<ClipProfile>>();
    if (!pair || !*pair)
        return cmd;
    // The clip is named by the address of its UUID; removed clips are kept, so no other clip can
    // take that address while the record exists.
    for (SequenceItem* clip : qAsConst(m_shotList)) {
        // Compares addresses, not UUID values, so two clips with equal UUIDs are still told apart.
        if (&clip->getUuid() != (*pair)->clipUuid || !clip->getSettings())
            continue;
        // The old profile goes into the answer together with the same clip address, so running the
        // record again swaps the two profiles back.
        const uint32_t previous = clip->getSettings()->getSourceType();
        clip->getSettings()->setSourceType((*pair)->profile);
        *pair = std::make_unique<ClipProfile>(ClipProfile{previous, (*pair)->clipUuid});
        break;
    }
    // Also reached when no clip in the list matched; the record then goes back with its payload
    // unchanged.
    return cmd;
}

Model::Record Model::resetAllSettings(Record cmd, char mode)
{
    if (!currentSettings())
        return nullptr;
    // Put on the list directly: a reset keeps the redo list, so what was undone before it can
    // still be redone.
    noticeUnsavedChanges();
    // Has to come before the reset, because the snapshot copies the settings as they are at this
    // moment.
    prependStep(snapshotOf(m_current), mode);
    // The current clip's own record, also when a project named its UUID twice.
    SettingsManager::resetSettings(currentSettings());
    emit currentSettingsReset(currentSettings());
    // The step is already on its list; answering it as well would file it twice.
    return nullptr;
}

Model::Record Model::exposureAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetExposure, &ClipSettings::getExposure);
}

Model::Record Model::kelvinAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetKelvin, &ClipSettings::getKelvin);
}

Model::Record Model::stockAmountAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetStockAmount, &ClipSettings::getStockLUTAmount);
}

Model::Record Model::curveAmountAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetCurveAmount, &ClipSettings::getStockCurveAmount);
}

Model::Record Model::grainAmountAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetGrainAmount, &ClipSettings::getGrainAmount);
}

Model::Record Model::lowWheelAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetLowWheel, &ClipSettings::getLow);
}

Model::Record Model::midWheelAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetMidWheel, &ClipSettings::getMid);
}

Model::Record Model::highWheelAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetHighWheel, &ClipSettings::getHigh);
}

Model::Record Model::liftAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetLift, &ClipSettings::getLift);
}

Model::Record Model::gammaAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetGamma, &ClipSettings::getGamma);
}

Model::Record Model::gainAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetGain, &ClipSettings::getGain);
}

Model::Record Model::saturationAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetSaturation, &ClipSettings::getSaturation);
}

Model::Record Model::histogramSliderAboutToChange(Record cmd, char)
{
    return aboutToChange(std::move(cmd), BaseTask::SetHistogramSlider, &ClipSettings::getHistogramSliderData);
}

void Model::applyPresetTo(SequenceItem* item, const Preset* preset, char mode)
{
    // Holds both the old grade and the old preset link, so one step brings back the two changes
    // made below.
    prependStep(snapshotOf(item), mode);
    item->getSettings()->copyGradeFrom(preset->getSettings());
    item->setPresetUUID(preset->getId());
    emit sequenceItemGotPreset(preset->getId(), item->getUuid().toByteArray());
    // The settings views show the current clip only, so other clips get just the preset
    // notification.
    if (item == m_current)
        emit currentSettingsReset(item->getSettings());
}

Model::Record Model::applyPreset(Record cmd, char mode)
{
    const PresetApplication* application = cmd->payload<PresetApplication>();
    const Preset* preset =
        m_presets && application ? m_presets->getPresetForId(application->presetId) : nullptr;
    // A preset may have been deleted since the command was made. Nothing is applied then, but a
    // new command still empties the redo list, as it does on success.
    if (!preset || !preset->getSettings()) {
        if (mode == NewCommand)
            clearList(m_redoList);
        return nullptr;
    }
    const QList<QByteArray>& ids = application->sequenceItemIds;
    // Counts the ids asked for, not the clips found: two ids with one clip gone still give a
    // bracketed group, holding a single snapshot.
    const bool group = ids.size() >= 2;
    // Undoing runs the group from its end, so the brackets swap on the redo list.
    auto bracket = [&](bool opening) {
        if (!group)
            return;
        // Steps are prepended, so the last one filed is the first one run. For clips A and B a new
        // command files Begin, A, B, End, and undo meets End first. In undo mode the same calls
        // file End, A, B, Begin on the redo list, so redo meets Begin first.
        const bool begin = opening == (mode != UndoCommand);
        prependStep(std::make_unique<BaseTask>(begin ? BaseTask::GroupBegin : BaseTask::GroupEnd), mode);
        QCoreApplication::processEvents();
    };
    bracket(true);
    for (const QByteArray& id : ids) {
        SequenceItem* item = getSequenceItemForId(id);
        if (!item || !item->getSettings())
            continue;
        applyPresetTo(item, preset, mode);
        // Lets events waiting on this thread be handled between clips, so a long selection does
        // not hold them all back.
        QCoreApplication::processEvents();
    }
    // No ids means the current clip. One snapshot is one step, so no brackets are filed.
    if (ids.isEmpty() && currentSettings())
        applyPresetTo(m_current, preset, mode);
    bracket(false);
    noticeUnsavedChanges();
    // prependStep leaves the other list alone, so a new command drops the redo steps here itself;
    // they belong to a state that no longer exists.
    if (mode == NewCommand)
        clearList(m_redoList);
    return nullptr;
}

} // namespace Velora
