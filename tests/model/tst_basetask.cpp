/*
 * Exercises BaseTask as a record: how its code splits into family and command, how its payload is
 * read by type, and who frees what the payload owns. Each test builds its records directly, with
 * no model or task thread involved. A heap object handed over in a payload belongs to the record
 * and goes with it, unless it is moved out first.
 */
#include "model/BaseTask.h"
#include "records/SequenceItem.h"

#include <QTest>

using namespace Velora;

namespace {

// Group, preset and settings are nested allocations, so releasing the group has to reach all
// three. The caller owns the result and wraps it in a unique_ptr.
PresetGroup* groupWithPreset()
{
    auto* group = new PresetGroup(5, QStringLiteral("Removed"));
    auto* preset = new Preset;
    preset->setSettings(new ClipSettings);
    group->addPreset(preset);
    return group;
}

} // namespace

class TestBaseTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codeHalves_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<uint>("family");
        QTest::addColumn<uint>("command");
        QTest::newRow("undo") << uint(BaseTask::Undo) << 0u << 1u;
        QTest::newRow("import") << uint(BaseTask::ImportPresetGroup) << 0x000F0000u << 0x20u;
        QTest::newRow("saturation drag") << uint(BaseTask::SaturationAboutToChange) << 0x00FF0000u << 0x22u;
        // Family keeps the upper 16 bits in place and command the lower 16, so 0x12340007 splits
        // into 0x12340000 and 7 without the family having to be a known one.
        QTest::newRow("unknown family") << 0x12340007u << 0x12340000u << 7u;
    }

    void codeHalves()
    {
        QFETCH(uint, code);
        QFETCH(uint, family);
        QFETCH(uint, command);
        const BaseTask task(code);
        QCOMPARE(task.family(), family);
        QCOMPARE(task.command(), command);
        QVERIFY(!task.hasPayload());
    }

    void payloadIsReadOnlyAsItsOwnType()
    {
        BaseTask task(BaseTask::SetExposure, 0.5f);
        QVERIFY(task.payload<float>());
        QCOMPARE(*task.payload<float>(), 0.5f);
        // The type must match exactly: int32_t is as wide as float, yet asking for it gives null
        // and not a converted value.
        QVERIFY(!task.payload<int32_t>());
        QVERIFY(!task.payload<QString>());
        task.setPayload(QStringLiteral("5213"));
        QVERIFY(!task.payload<float>());
        QCOMPARE(*task.payload<QString>(), QStringLiteral("5213"));
    }

    // Under AddressSanitizer these also prove that nothing leaks and nothing is freed twice.
    void deletingRecordsReleasesPayloads()
    {
        auto* item = new SequenceItem(nullptr, new ClipSettings);
        // ClipProfile below is given the address of this local, so it has to outlive the records.
        const QUuid uuid = QUuid::createUuid();
        Preset preset;
        preset.setSettings(new ClipSettings);
        const QList<BaseTask*> records = {
            new BaseTask(BaseTask::SequenceItemsForRenderer,
                         std::make_unique<QList<QByteArray>>(QList<QByteArray>{"{a}", "{b}"})),
            new BaseTask(BaseTask::AddSequenceItem, BaseTask::OwnedSequenceItem(item)),
            new BaseTask(BaseTask::ReinsertPresetGroup, std::unique_ptr<PresetGroup>(groupWithPreset())),
            new BaseTask(BaseTask::SetSourceTypeOfClip,
                         std::make_unique<ClipProfile>(ClipProfile{7u, &uuid})),
            new BaseTask(BaseTask::RestoreSettingsSnapshot,
                         SettingsSnapshot{QByteArray("{p}"), ClipSettings(), QByteArray("{s}")}),
            new BaseTask(BaseTask::RestoreDeletedPreset, std::in_place_type<PresetCopy>, 3, preset),
            new BaseTask(BaseTask::MovePresets, PresetsTransfer(1, 2, {QByteArray("{x}")})),
            new BaseTask(BaseTask::ApplyPreset, PresetApplication{QByteArray("{p}"), {QByteArray("{s}")}}),
            new BaseTask(BaseTask::RenamePreset, PresetIdAndName{QByteArray("{p}"), QStringLiteral("Name")}),
            new BaseTask(BaseTask::ExportPresetGroup, GroupIdAndText{2, QStringLiteral("/tmp/x.vlpresets")}),
        };
        qDeleteAll(records);
        // The preset copied into a record is a copy: the original keeps its settings.
        QVERIFY(preset.getSettings());
        // Reads through the original settings after the records are gone, which would touch freed
        // memory if the copy had shared them.
        QCOMPARE(preset.getSettings()->getExposure(), 0.0f);
    }

    void payloadHandedOnOutlivesTheRecord()
    {
        auto* task =
            new BaseTask(BaseTask::ReinsertPresetGroup, std::unique_ptr<PresetGroup>(groupWithPreset()));
        // Moving the pointer out leaves null in the record, so deleting the task no longer touches
        // the group.
        std::unique_ptr<PresetGroup> group(std::move(*task->payload<std::unique_ptr<PresetGroup>>()));
        delete task;
        QCOMPARE(group->getName(), QStringLiteral("Removed"));
        QCOMPARE(group->getPresets()->size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBaseTask)
#include "tst_basetask.moc"
