#include "model/Model.h"

#include "model/PresetStore.h"

#include <QCoreApplication>

#include <memory>
#include <type_traits>

namespace Velora {

template <typename V, typename Read, typename Write>
BaseTask* Model::runSet(BaseTask* cmd, char mode, SetKind kind, Read read, Write write)
{
    V* value = cmd->payload<V>();
    // A command can outlive the clip it was meant for.
    if (!value || !currentSettings())
        return discard(cmd);
    V previous = read();
    write(*value);
    if (mode == NewCommand) {
        // Edits that record no step still change the project.
        noticeUnsavedChanges();
        if (kind == SetKind::Value)
            return discard(cmd);
    }
    *value = std::move(previous);
    return cmd;
}

template <typename V, typename Getter, typename Setter, typename Notice>
BaseTask* Model::setSetting(BaseTask* cmd, char mode, SetKind kind, Getter getter, Setter setter,
                            Notice notice)
{
    return runSet<V>(
        cmd, mode, kind, [&] { return V((currentSettings()->*getter)()); },
        [&](const V& value) {
            (currentSettings()->*setter)(value);
            emit(this->*notice)(value);
        });
}

template <typename Getter> BaseTask* Model::aboutToChange(BaseTask* cmd, uint32_t setCode, Getter getter)
{
    delete cmd;
    const ClipSettings* settings = currentSettings();
    if (!settings)
        return nullptr;
    using V = std::decay_t<decltype((settings->*getter)())>;
    return new BaseTask(setCode, V((settings->*getter)()));
}

BaseTask* Model::snapshotOf(const SequenceItem* item)
{
    return new BaseTask(
        BaseTask::RestoreSettingsSnapshot,
        SettingsSnapshot{item->getPresetUUID(), *item->getSettings(), item->getUuid().toByteArray()});
}

BaseTask* Model::setSourceType(BaseTask* cmd, char mode)
{
    return runSet<uint32_t>(
        cmd, mode, SetKind::Swap, [this] { return currentSettings()->getSourceType(); },
        [this](uint32_t profile) {
            currentSettings()->setSourceType(profile);
            emit sourceAndOrStockChanged(profile, currentSettings()->getStockName());
        });
}

BaseTask* Model::setSourceTypeForAll(BaseTask* cmd, char)
{
    const uint32_t* value = cmd->payload<uint32_t>();
    if (!value)
        return discard(cmd);
    const uint32_t profile = *value;
    runCommands(new BaseTask(BaseTask::GroupBegin), NewCommand);
    const QList<SequenceItem*> clips = m_shotList;
    for (SequenceItem* clip : clips) {
        if (clip == m_current)
            runCommands(new BaseTask(BaseTask::SetSourceType, profile), NewCommand);
        else
            runCommands(new BaseTask(BaseTask::SetSourceTypeOfClip,
                                     std::make_unique<ClipProfile>(ClipProfile{profile, &clip->getUuid()})),
                        NewCommand);
    }
    runCommands(new BaseTask(BaseTask::GroupEnd), NewCommand);
    return discard(cmd);
}

BaseTask* Model::setExposure(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getExposure,
                             &ClipSettings::setExposure, &Model::exposureAmountChanged);
}

BaseTask* Model::setKelvin(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getKelvin, &ClipSettings::setKelvin,
                             &Model::kelvinAmountChanged);
}

BaseTask* Model::setStockType(BaseTask* cmd, char mode)
{
    return runSet<QString>(
        cmd, mode, SetKind::Swap, [this] { return currentSettings()->getStockName(); },
        [this](const QString& stock) {
            currentSettings()->setStockName(stock);
            emit sourceAndOrStockChanged(currentSettings()->getSourceType(), stock);
        });
}

BaseTask* Model::setStockAmount(BaseTask* cmd, char mode)
{
    return setSetting<int32_t>(cmd, mode, SetKind::Value, &ClipSettings::getStockLUTAmount,
                               &ClipSettings::setStockLUTAmount, &Model::stockAmountChanged);
}

BaseTask* Model::setCurveAmount(BaseTask* cmd, char mode)
{
    return setSetting<int32_t>(cmd, mode, SetKind::Value, &ClipSettings::getStockCurveAmount,
                               &ClipSettings::setStockCurveAmount, &Model::curveAmountChanged);
}

BaseTask* Model::setGrainSize(BaseTask* cmd, char mode)
{
    return runSet<QString>(
        cmd, mode, SetKind::Swap, [this] { return currentSettings()->getGrainScaleName(); },
        [this](const QString& grain) {
            ClipSettings* settings = currentSettings();
            settings->setGrainScaleName(grain);
            emit grainSizeChanged(settings->getSourceType(), settings->getStockName(), grain);
        });
}

BaseTask* Model::setGrainAmount(BaseTask* cmd, char mode)
{
    return setSetting<int32_t>(cmd, mode, SetKind::Value, &ClipSettings::getGrainAmount,
                               &ClipSettings::setGrainAmount, &Model::grainAmountChanged);
}

BaseTask* Model::setLowWheel(BaseTask* cmd, char mode)
{
    return setSetting<ColorWheelData>(cmd, mode, SetKind::Value, &ClipSettings::getLow, &ClipSettings::setLow,
                                      &Model::lowWheelChanged);
}

BaseTask* Model::setMidWheel(BaseTask* cmd, char mode)
{
    return setSetting<ColorWheelData>(cmd, mode, SetKind::Value, &ClipSettings::getMid, &ClipSettings::setMid,
                                      &Model::midWheelChanged);
}

BaseTask* Model::setHighWheel(BaseTask* cmd, char mode)
{
    return setSetting<ColorWheelData>(cmd, mode, SetKind::Value, &ClipSettings::getHigh,
                                      &ClipSettings::setHigh, &Model::highWheelChanged);
}

BaseTask* Model::setLift(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getLift, &ClipSettings::setLift,
                             &Model::liftAmountChanged);
}

BaseTask* Model::setGamma(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getGamma, &ClipSettings::setGamma,
                             &Model::gammaAmountChanged);
}

BaseTask* Model::setGain(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getGain, &ClipSettings::setGain,
                             &Model::gainAmountChanged);
}

BaseTask* Model::setSaturation(BaseTask* cmd, char mode)
{
    return setSetting<float>(cmd, mode, SetKind::Value, &ClipSettings::getSaturation,
                             &ClipSettings::setSaturation, &Model::saturationAmountChanged);
}

BaseTask* Model::setHistogramSlider(BaseTask* cmd, char mode)
{
    const HistogramSliderData* levels = cmd->payload<HistogramSliderData>();
    const ClipSettings* settings = currentSettings();
    if (levels && settings && *levels == settings->getHistogramSliderData())
        return discard(cmd);
    return setSetting<HistogramSliderData>(cmd, mode, SetKind::Value, &ClipSettings::getHistogramSliderData,
                                           &ClipSettings::setHistogramSliderData,
                                           &Model::histogramSliderChanged);
}

BaseTask* Model::setShowOriginal(BaseTask* cmd, char mode)
{
    return setSetting<bool>(cmd, mode, SetKind::Swap, &ClipSettings::getOriginal, &ClipSettings::setOriginal,
                            &Model::showOriginalChanged);
}

BaseTask* Model::setStartingPoint(BaseTask* cmd, char mode)
{
    // A clip never starts after it ends: the reader would be asked for an empty range.
    const uint32_t* frame = cmd->payload<uint32_t>();
    if (frame && m_current && *frame > m_current->getEndingPoint()) {
        emit startPointChanged(&m_current->getUuid(), m_current->getStartingPoint());
        return discard(cmd);
    }
    return runSet<uint32_t>(
        cmd, mode, SetKind::Swap, [this] { return m_current->getStartingPoint(); },
        [this](uint32_t frame) {
            m_current->setStartingPoint(frame);
            emit startPointChanged(&m_current->getUuid(), frame);
        });
}

BaseTask* Model::setEndingPoint(BaseTask* cmd, char mode)
{
    const uint32_t* frame = cmd->payload<uint32_t>();
    if (frame && m_current && *frame < m_current->getStartingPoint()) {
        emit endPointChanged(&m_current->getUuid(), m_current->getEndingPoint());
        return discard(cmd);
    }
    return runSet<uint32_t>(
        cmd, mode, SetKind::Swap, [this] { return m_current->getEndingPoint(); },
        [this](uint32_t frame) {
            m_current->setEndingPoint(frame);
            emit endPointChanged(&m_current->getUuid(), frame);
        });
}

BaseTask* Model::setSourceTypeOfClip(BaseTask* cmd, char)
{
    auto* pair = cmd->payload<std::unique_ptr<ClipProfile>>();
    if (!pair || !*pair)
        return cmd;
    // The clip is named by the address of its UUID; removed clips are kept, so no other clip can
    // take that address while the record exists.
    for (SequenceItem* clip : qAsConst(m_shotList)) {
        if (&clip->getUuid() != (*pair)->clipUuid || !clip->getSettings())
            continue;
        const uint32_t previous = clip->getSettings()->getSourceType();
        clip->getSettings()->setSourceType((*pair)->profile);
        *pair = std::make_unique<ClipProfile>(ClipProfile{previous, (*pair)->clipUuid});
        break;
    }
    return cmd;
}

BaseTask* Model::resetAllSettings(BaseTask* cmd, char mode)
{
    delete cmd;
    if (!currentSettings())
        return nullptr;
    // Put on the list directly: a reset keeps the redo list, so what was undone before it can
    // still be redone.
    noticeUnsavedChanges();
    prependStep(snapshotOf(m_current), mode);
    // The current clip's own record, also when a project named its UUID twice.
    SettingsManager::resetSettings(currentSettings());
    emit currentSettingsReset(currentSettings());
    return nullptr;
}

BaseTask* Model::exposureAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetExposure, &ClipSettings::getExposure);
}

BaseTask* Model::kelvinAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetKelvin, &ClipSettings::getKelvin);
}

BaseTask* Model::stockAmountAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetStockAmount, &ClipSettings::getStockLUTAmount);
}

BaseTask* Model::curveAmountAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetCurveAmount, &ClipSettings::getStockCurveAmount);
}

BaseTask* Model::grainAmountAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetGrainAmount, &ClipSettings::getGrainAmount);
}

BaseTask* Model::lowWheelAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetLowWheel, &ClipSettings::getLow);
}

BaseTask* Model::midWheelAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetMidWheel, &ClipSettings::getMid);
}

BaseTask* Model::highWheelAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetHighWheel, &ClipSettings::getHigh);
}

BaseTask* Model::liftAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetLift, &ClipSettings::getLift);
}

BaseTask* Model::gammaAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetGamma, &ClipSettings::getGamma);
}

BaseTask* Model::gainAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetGain, &ClipSettings::getGain);
}

BaseTask* Model::saturationAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetSaturation, &ClipSettings::getSaturation);
}

BaseTask* Model::histogramSliderAboutToChange(BaseTask* cmd, char)
{
    return aboutToChange(cmd, BaseTask::SetHistogramSlider, &ClipSettings::getHistogramSliderData);
}

void Model::applyPresetTo(SequenceItem* item, const Preset* preset, char mode)
{
    prependStep(snapshotOf(item), mode);
    item->getSettings()->copyGradeFrom(preset->getSettings());
    item->setPresetUUID(preset->getId());
    emit sequenceItemGotPreset(preset->getId(), item->getUuid().toByteArray());
    if (item == m_current)
        emit currentSettingsReset(item->getSettings());
}

BaseTask* Model::applyPreset(BaseTask* cmd, char mode)
{
    const PresetApplication* application = cmd->payload<PresetApplication>();
    const Preset* preset =
        m_presets && application ? m_presets->getPresetForId(application->presetId) : nullptr;
    if (!preset || !preset->getSettings()) {
        if (mode == NewCommand)
            clearList(m_redoList);
        return discard(cmd);
    }
    const QList<QByteArray>& ids = application->sequenceItemIds;
    const bool group = ids.size() >= 2;
    // Undoing runs the group from its end, so the brackets swap on the redo list.
    auto bracket = [&](bool opening) {
        if (!group)
            return;
        const bool begin = opening == (mode != UndoCommand);
        prependStep(new BaseTask(begin ? BaseTask::GroupBegin : BaseTask::GroupEnd), mode);
        QCoreApplication::processEvents();
    };
    bracket(true);
    for (const QByteArray& id : ids) {
        SequenceItem* item = getSequenceItemForId(id);
        if (!item || !item->getSettings())
            continue;
        applyPresetTo(item, preset, mode);
        QCoreApplication::processEvents();
    }
    if (ids.isEmpty() && currentSettings())
        applyPresetTo(m_current, preset, mode);
    bracket(false);
    noticeUnsavedChanges();
    if (mode == NewCommand)
        clearList(m_redoList);
    return discard(cmd);
}

} // namespace Velora
