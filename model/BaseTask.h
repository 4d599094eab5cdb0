/*
 * Carries a command from whoever asks for it to whoever runs it, as a code plus one value out of a
 * closed set of payload types. The code names the command and the variant remembers which type was
 * stored, but nothing here ties the two together: sender and receiver must agree on the type for
 * each code. A receiver masks the code to find the family and command, then asks payload<T>() and
 * gets null when the types differ. Payloads held by unique_ptr are freed with the record unless
 * the receiver has moved them out.
 */
#pragma once

#include "model/GroupIdAndText.h"
#include "model/PreparedAsset.h"
#include "model/PresetApplication.h"
#include "model/PresetCopy.h"
#include "model/PresetIdAndName.h"
#include "model/RemovedShot.h"
#include "model/SettingsSnapshot.h"
#include "model/SourceLength.h"
#include "records/ClipProfile.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/PresetGroup.h"
#include "records/PresetsTransfer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace Velora {

// A declaration is enough: OwnedSequenceItem deletes through SequenceItemDeleter, whose body is
// compiled where the class is complete.
class SequenceItem;

// One command record: a 32-bit code (family in the high half, command in the low half) and its
// payload. Whoever holds a record owns it; deleting it releases the whole payload.
class BaseTask
{
    Q_GADGET
public:
    enum Family : uint32_t
    {
        // Zero, so a history code equals its command number.
        HistoryFamily = 0x00000000,
        ProjectFamily = 0x000F0000,
        ClipFamily = 0x00FF0000,
    };

    enum Code : uint32_t
    {
        Undo = 0x00000001,
        Redo = 0x00000002,
        GroupBegin = 0x00000003,
        GroupEnd = 0x00000004,
        RestoreSettingsSnapshot = 0x00000005,

        // Command numbers are unique within a family only: Undo, PushAssetWithoutCheck and
        // SetSourceType all have command 1, so compare whole codes or check the family first.
        PushAssetWithoutCheck = 0x000F0001,
        PushAsset = 0x000F0002,
        RemoveShot = 0x000F0003,
        SelectShot = 0x000F0004,
        // Built by the Model only, as the inverse of a removal: the same clip back in its place.
        RestoreShot = 0x000F0006,
        SequenceItemsForRenderer = 0x000F0007,
        ChangeDefaultProfile = 0x000F0008,
        AddSequenceItem = 0x000F0009,
        ClearProject = 0x000F000A,
        ProjectLoaded = 0x000F000B,
        SaveProject = 0x000F000C,
        SaveAsPreset = 0x000F000E,
        ListPresetGroups = 0x000F000F,
        ListPresetsOfGroup = 0x000F0010,
        ChangePosition = 0x000F0012,
        DeletePreset = 0x000F0013,
        RestoreDeletedPreset = 0x000F0014,
        ListPresetGroupsForDialog = 0x000F0015,
        ListPresetsOfGroupForDialog = 0x000F0016,
        CreatePresetGroup = 0x000F0017,
        RemovePresetGroup = 0x000F0018,
        ReinsertPresetGroup = 0x000F0019,
        RenamePresetGroup = 0x000F001A,
        MovePresets = 0x000F001B,
        CopyPresets = 0x000F001C,
        ListPresetsOfGroupForWidget = 0x000F001D,
        RenamePreset = 0x000F001E,
        ExportPresetGroup = 0x000F001F,
        ImportPresetGroup = 0x000F0020,
        FollowSourceLength = 0x000F0021,

        SetSourceType = 0x00FF0001,
        SetSourceTypeForAll = 0x00FF0002,
        SetExposure = 0x00FF0003,
        SetKelvin = 0x00FF0004,
        SetStockType = 0x00FF0005,
        SetStockAmount = 0x00FF0006,
        SetCurveAmount = 0x00FF0007,
        SetGrainSize = 0x00FF0008,
        SetGrainAmount = 0x00FF0009,
        SetLowWheel = 0x00FF000A,
        SetMidWheel = 0x00FF000B,
        SetHighWheel = 0x00FF000C,
        SetLift = 0x00FF000D,
        SetGamma = 0x00FF000E,
        SetGain = 0x00FF000F,
        SetSaturation = 0x00FF0010,
        SetHistogramSlider = 0x00FF0011,
        SetShowOriginal = 0x00FF0012,
        SetStartingPoint = 0x00FF0013,
        SetEndingPoint = 0x00FF0014,
        SetSourceTypeOfClip = 0x00FF0015,
        ResetAllSettings = 0x00FF0016,
        // No fixed step leads from a Set code to its AboutToChange code: exposure goes from 0x03
        // to 0x17, a step of 0x14, but saturation from 0x10 to 0x22, a step of 0x12.
        ExposureAboutToChange = 0x00FF0017,
        KelvinAboutToChange = 0x00FF0018,
        StockAmountAboutToChange = 0x00FF0019,
        CurveAmountAboutToChange = 0x00FF001A,
        GrainAmountAboutToChange = 0x00FF001B,
        LowWheelAboutToChange = 0x00FF001C,
        MidWheelAboutToChange = 0x00FF001D,
        HighWheelAboutToChange = 0x00FF001E,
        LiftAboutToChange = 0x00FF001F,
        GammaAboutToChange = 0x00FF0020,
        GainAboutToChange = 0x00FF0021,
        SaturationAboutToChange = 0x00FF0022,
        HistogramSliderAboutToChange = 0x00FF0023,
        ApplyPreset = 0x00FF0024,
    };
    // Every code by name, for the tables that must cover each command.
    Q_ENUM(Code)

    // A clip read from a project file travels with its settings until the Model takes both.
    struct SequenceItemDeleter
    {
        void operator()(SequenceItem* item) const;
    };
    using OwnedSequenceItem = std::unique_ptr<SequenceItem, SequenceItemDeleter>;

    using Payload =
        std::variant<std::monostate, uint32_t, int32_t, float, bool, QString, QByteArray, HistogramSliderData,
                     ColorWheelData, GroupIdAndText, PresetIdAndName, PresetApplication, PresetsTransfer,
                     SettingsSnapshot, PresetCopy, std::unique_ptr<QList<QByteArray>>, OwnedSequenceItem,
                     std::unique_ptr<PresetGroup>, std::unique_ptr<ClipProfile>, RemovedShot, PreparedAsset,
                     SourceLength>;

    explicit BaseTask(uint32_t code) : m_code(code) {}
    // The payload's type is exactly the argument's: no conversions between payload kinds.
    template <typename T>
    BaseTask(uint32_t code, T&& value)
        : m_code(code), m_payload(std::in_place_type<std::decay_t<T>>, std::forward<T>(value))
    {
    }
    // Builds the payload inside the record from constructor arguments, and lets the caller name a
    // type the argument alone would not give, such as float from a double.
    template <typename T, typename... Args>
    BaseTask(uint32_t code, std::in_place_type_t<T> type, Args&&... args)
        : m_code(code), m_payload(type, std::forward<Args>(args)...)
    {
    }
    // Payloads held by unique_ptr cannot be copied. With copying deleted there is no implicit move
    // either, so a record is handed over by pointer.
    BaseTask(const BaseTask&) = delete;
    BaseTask& operator=(const BaseTask&) = delete;
    ~BaseTask();

    uint32_t code() const { return m_code; }
    uint32_t family() const { return familyOf(m_code); }
    uint32_t command() const { return commandOf(m_code); }
    // SetKelvin, 0x00FF0004, splits into family 0x00FF0000 and command 0x0004.
    static constexpr uint32_t familyOf(uint32_t code) { return code & 0xFFFF0000u; }
    static constexpr uint32_t commandOf(uint32_t code) { return code & 0x0000FFFFu; }

    // The payload when it is of type T, else null.
    template <typename T> T* payload() { return std::get_if<T>(&m_payload); }
    // The match is exact: a value stored as uint32_t gives null when asked for as int32_t. The
    // pointer is valid until the next setPayload or the record's end.
    template <typename T> const T* payload() const { return std::get_if<T>(&m_payload); }
    // Tells that a type was stored, not that it has content: after a unique_ptr is moved out it is
    // null, yet this stays true.
    bool hasPayload() const { return !std::holds_alternative<std::monostate>(m_payload); }

    template <typename T> void setPayload(T&& value)
    {
        // emplace destroys the old payload before it builds the new one, so value must not refer
        // into the old one.
        m_payload.template emplace<std::decay_t<T>>(std::forward<T>(value));
    }

private:
    uint32_t m_code;
    Payload m_payload;
};

} // namespace Velora
