// Every command of the Model against a view that holds the state lock: a command the Model says
// changes the state waits for the view, and one it says only reads changes nothing a view reads.
#include "media/MetadataManager.h"
#include "model/Model.h"
#include "model/StateLock.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ClipProfile.h"
#include "records/Preset.h"
#include "tests/support/EventWait.h"
#include "tests/support/GradingFields.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestInstallation.h"

#include <QMetaEnum>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The id in the byte form that the commands here take for a clip.
QByteArray idOf(const SequenceItem* item)
{
    return item->getUuid().toByteArray();
}

// A project of two clips (the first current), two preset groups and one preset in the first.
struct Project
{
    // The order matters. The model gets its store before any command runs, the groups exist before
    // the preset that goes into one, and the clips come before the preset because it is made from
    // the current clip's settings.
    Project()
    {
        store = std::make_unique<PresetsManager>(folder.path());
        model.setPresetStore(store.get());
        group = store->createNewGroup(QStringLiteral("Group A"))->getId();
        other = store->createNewGroup(QStringLiteral("Group B"))->getId();
        for (int i = 0; i < 2; ++i)
            model.runCommands(clips.addRecord(i));
        preset = store->createPreset(model.currentItem()->getSettings(), group)->getId();
    }

    // Looks the clip up by its place at the moment of the call, so after a removal the same index
    // may mean another clip or none.
    QByteArray clip(int index) const { return idOf(model.shotList().at(index)); }
    QString file(const QString& name) const { return folder.filePath(name); }
    void run(BaseTask* record) { model.runCommands(record); }

    // What views read under the state lock, one line a value.
    QStringList state()
    {
        // Takes the read lock itself. The test also calls this while its thread already holds that
        // lock and a writer may be waiting, so a nested read on the same thread has to be let
        // through; otherwise the test would hang.
        StateLock* lock = model.stateLock();
        lock->lockForRead();
        const auto unlock = qScopeGuard([lock] { lock->unlock(); });
        // A value missing from these lines is invisible to the test. When a command changes
        // something new that views read, it has to be added here, or the command's row will seem
        // to change nothing.
        QStringList lines{
            QStringLiteral("loading %1").arg(model.isLoadingProject()),
            QStringLiteral("default profile %1").arg(model.settingsManager().getDefaultProfile()),
            QStringLiteral("current ") + (model.currentItem() ? idOf(model.currentItem()) : "none")};
        for (const SequenceItem* item : model.shotList()) {
            const ClipSettings* s = item->getSettings();
            // Written with both trim points, so a moved start or end shows up even when the
            // grading stays the same.
            lines << QStringLiteral("clip %1 %2 frames %3-%4 preset '%5' source %6 original %7")
                         .arg(item->getUuid().toString(), item->getAsset()->path)
                         .arg(item->getStartingPoint())
                         .arg(item->getEndingPoint())
                         .arg(QString::fromLatin1(item->getPresetUUID()))
                         .arg(s->getSourceType())
                         .arg(s->getOriginal());
            lines << gradingFields(*s);
        }
        // History steps appear by code only. That is enough to show that a step was added or taken
        // away, but not that its payload changed.
        for (const BaseTask* step : model.undoList())
            lines << QStringLiteral("undo 0x%1").arg(step->code(), 8, 16, QLatin1Char('0'));
        for (const BaseTask* step : model.redoList())
            lines << QStringLiteral("redo 0x%1").arg(step->code(), 8, 16, QLatin1Char('0'));
        // Sorted so that two snapshots of the same state compare equal whatever order the
        // container gives its keys in.
        QList<int> groups = store->getGroups()->keys();
        std::sort(groups.begin(), groups.end());
        for (int id : groups) {
            lines << QStringLiteral("group %1 ").arg(id) + store->getGroup(id)->getName();
            const PresetsByUuid* presets = store->getPresetsFromGroup(id);
            QStringList inGroup;
            // A group without a preset table counts as empty. The conditional yields a temporary
            // copy, which the loop keeps alive until it ends.
            for (const Preset* p : presets ? *presets : PresetsByUuid()) {
                inGroup << QStringLiteral("preset %1 %2 #%3 ")
                                   .arg(QString::fromLatin1(p->getId()), p->getName())
                                   .arg(p->getNumber()) +
                               gradingFields(*p->getSettings()).join(QLatin1Char(' '));
            }
            // Sorted for the same reason as the groups: the order of a container keyed by uuid
            // says nothing about the state.
            inGroup.sort();
            lines << inGroup;
        }
        return lines;
    }

    // Members are destroyed in reverse order: the model goes before the store it points to, and
    // the store before the folder that holds its files.
    QTemporaryDir folder;
    std::unique_ptr<PresetsManager> store;
    // Three clips are prepared but the constructor adds two; the third is left for the row that
    // adds an item.
    ShotListClips clips{3};
    Model model;
    int group = 0;
    int other = 0;
    QByteArray preset;
};

// The state a command needs before it (run without the lock), and the command.
struct Row
{
    // Runs on the test's own thread before the first snapshot, so its effects belong to the
    // starting state and are not taken for the command's.
    std::function<void(Project&)> before;
    std::function<BaseTask*(Project&)> command;
};

// For a command that needs nothing beyond the fresh project.
Row just(std::function<BaseTask*(Project&)> command)
{
    return {[](Project&) {}, std::move(command)};
}

// The payload is captured by copy, and a new task is built from it on each call. A payload that
// can only be moved, such as a unique_ptr, does not fit here and needs its own lambda.
template <typename T> Row value(uint32_t code, T payload)
{
    return just([code, payload](Project&) { return new BaseTask(code, payload); });
}

// For a command that carries no payload.
Row bare(uint32_t code)
{
    return just([code](Project&) { return new BaseTask(code); });
}

// After an exposure drag: its step on the history and the clip's new exposure.
void dragExposure(Project& p)
{
    // Announced before the value is set, as at the start of a drag: the answer to this command is
    // what puts the old exposure on the history.
    p.run(new BaseTask(BaseTask::ExposureAboutToChange));
    p.run(new BaseTask(BaseTask::SetExposure, 0.5f));
}

// Gives Undo a step to take back and ResetAllSettings a value to reset; on an untouched project
// they would have nothing to do.
Row afterExposure(uint32_t code)
{
    return {dragExposure, [code](Project&) { return new BaseTask(code); }};
}

// Holds one row for each command code, with payloads picked to differ from the fresh project's
// values. A row whose command set a value to what it already is would fail the test's last check
// for a changing command.
std::map<uint32_t, Row> rows()
{
    const ColorWheelData wheel{0.4, 1.25};
    std::map<uint32_t, Row> r{
        {BaseTask::Undo, afterExposure(BaseTask::Undo)},
        {BaseTask::Redo,
         {[](Project& p) {
              // Redo needs a step that has been undone, so the drag is made and then taken back.
              dragExposure(p);
              p.run(new BaseTask(BaseTask::Undo));
          },
          [](Project&) { return new BaseTask(BaseTask::Redo); }}},
        {BaseTask::GroupBegin, bare(BaseTask::GroupBegin)},
        {BaseTask::GroupEnd,
         {[](Project& p) {
              // The group is opened and gets one change, so that closing it has something to
              // gather.
              p.run(new BaseTask(BaseTask::GroupBegin));
              p.run(new BaseTask(BaseTask::SetLift, 0.2f));
          },
          [](Project&) { return new BaseTask(BaseTask::GroupEnd); }}},
        {BaseTask::RestoreSettingsSnapshot, just([](Project& p) {
             // Aimed at the first clip, with an exposure of 0.75 that the fresh clip does not
             // have.
             SettingsSnapshot snapshot{QByteArray(), ClipSettings(), p.clip(0)};
             snapshot.settings.setExposure(0.75f);
             return new BaseTask(BaseTask::RestoreSettingsSnapshot, std::move(snapshot));
         })},

        {BaseTask::PushAssetWithoutCheck, value(BaseTask::PushAssetWithoutCheck, TestClips::h264Silent())},
        {BaseTask::PushAsset, value(BaseTask::PushAsset, TestClips::h264Aac())},
        {BaseTask::RemoveShot,
         just([](Project& p) { return new BaseTask(BaseTask::RemoveShot, p.clip(1)); })},
        {BaseTask::SelectShot,
         just([](Project& p) { return new BaseTask(BaseTask::SelectShot, p.clip(1)); })},
        {BaseTask::RestoreShot,
         {[](Project& p) { p.run(new BaseTask(BaseTask::RemoveShot, p.clip(1))); },
          [](Project& p) {
              // The removal's answer, as the Model filed it.
              const RemovedShot* removed = p.model.undoList().first()->payload<RemovedShot>();
              // If the first step holds no RemovedShot, the null result makes the test stop at its
              // check of the command instead of running a wrong one.
              return removed ? new BaseTask(BaseTask::RestoreShot, *removed) : nullptr;
          }}},
        {BaseTask::SequenceItemsForRenderer, just([](Project& p) {
             // This payload is handed over as a unique_ptr, so it is built inside the lambda
             // rather than through value().
             return new BaseTask(
                 BaseTask::SequenceItemsForRenderer,
                 std::make_unique<QList<QByteArray>>(QList<QByteArray>{p.clip(0), p.clip(1)}));
         })},
        {BaseTask::ChangeDefaultProfile, value(BaseTask::ChangeDefaultProfile, TestInstallation::LutProfile)},
        {BaseTask::AddSequenceItem, just([](Project& p) { return p.clips.addRecord(2); })},
        {BaseTask::ClearProject, bare(BaseTask::ClearProject)},
        {BaseTask::ProjectLoaded,
         {[](Project& p) { p.run(new BaseTask(BaseTask::ClearProject)); },
          [](Project&) { return new BaseTask(BaseTask::ProjectLoaded); }}},
        {BaseTask::SaveProject, just([](Project& p) {
             // The path lies in the project's temporary folder, so the saved file disappears with
             // the project.
             return new BaseTask(BaseTask::SaveProject, p.file(QStringLiteral("saved.vlpf")));
         })},
        {BaseTask::SaveAsPreset,
         just([](Project& p) { return new BaseTask(BaseTask::SaveAsPreset, int32_t(p.group)); })},
        {BaseTask::ListPresetGroups, bare(BaseTask::ListPresetGroups)},
        {BaseTask::ListPresetsOfGroup,
         just([](Project& p) { return new BaseTask(BaseTask::ListPresetsOfGroup, int32_t(p.group)); })},
        {BaseTask::ChangePosition, value(BaseTask::ChangePosition, int32_t(5))},
        {BaseTask::DeletePreset,
         just([](Project& p) { return new BaseTask(BaseTask::DeletePreset, p.preset); })},
        {BaseTask::RestoreDeletedPreset, just([](Project& p) {
             // Copied from a preset that is still in the store and addressed to the second group,
             // which starts out empty.
             Preset gone(*p.store->getPresetForId(p.preset), false);
             return new BaseTask(BaseTask::RestoreDeletedPreset, PresetCopy(p.other, gone));
         })},
        {BaseTask::ListPresetGroupsForDialog, bare(BaseTask::ListPresetGroupsForDialog)},
        {BaseTask::ListPresetsOfGroupForDialog, just([](Project& p) {
             return new BaseTask(BaseTask::ListPresetsOfGroupForDialog, int32_t(p.group));
         })},
        {BaseTask::CreatePresetGroup, value(BaseTask::CreatePresetGroup, QStringLiteral("Group C"))},
        {BaseTask::RemovePresetGroup,
         just([](Project& p) { return new BaseTask(BaseTask::RemovePresetGroup, int32_t(p.other)); })},
        {BaseTask::ReinsertPresetGroup, just([](Project&) {
             // The group is not in the store yet; the command carries it as a unique_ptr and so
             // owns it until it is used.
             return new BaseTask(
                 BaseTask::ReinsertPresetGroup,
                 std::unique_ptr<PresetGroup>(PresetFixtures::newGroup(77, QStringLiteral("Back"), 2)));
         })},
        {BaseTask::RenamePresetGroup, just([](Project& p) {
             return new BaseTask(BaseTask::RenamePresetGroup,
                                 GroupIdAndText{p.group, QStringLiteral("Renamed")});
         })},
        {BaseTask::MovePresets, just([](Project& p) {
             // The preset starts in the first group, so moving it changes the contents of both.
             return new BaseTask(BaseTask::MovePresets, PresetsTransfer{p.group, p.other, {p.preset}});
         })},
        {BaseTask::CopyPresets, just([](Project& p) {
             // The same transfer as above, but here the first group is meant to keep its preset.
             return new BaseTask(BaseTask::CopyPresets, PresetsTransfer{p.group, p.other, {p.preset}});
         })},
        {BaseTask::ListPresetsOfGroupForWidget, just([](Project& p) {
             return new BaseTask(BaseTask::ListPresetsOfGroupForWidget, int32_t(p.group));
         })},
        {BaseTask::RenamePreset, just([](Project& p) {
             return new BaseTask(BaseTask::RenamePreset,
                                 PresetIdAndName{p.preset, QStringLiteral("Renamed")});
         })},
        {BaseTask::ExportPresetGroup, just([](Project& p) {
             return new BaseTask(BaseTask::ExportPresetGroup,
                                 GroupIdAndText{p.group, p.file(QStringLiteral("exported.vlpg"))});
         })},
        {BaseTask::ImportPresetGroup,
         {[](Project& p) { p.store->exportPresetGroup(p.group, p.file(QStringLiteral("import.vlpg"))); },
          [](Project& p) {
              // Reads the file that the preparation exported. That export goes straight through
              // the store and not through a command, so it does not touch the history.
              return new BaseTask(BaseTask::ImportPresetGroup, p.file(QStringLiteral("import.vlpg")));
          }}},
        {BaseTask::FollowSourceLength, just([](Project& p) {
             const AssetMetadata* asset = p.model.shotList().first()->getAsset();
             // Names the asset's present length and one ten frames longer: a source of 100 frames
             // would go to 110.
             return new BaseTask(BaseTask::FollowSourceLength,
                                 SourceLength{asset->id, asset->frames, asset->frames + 10});
         })},

        {BaseTask::SetSourceType, value(BaseTask::SetSourceType, TestInstallation::LutProfile)},
        {BaseTask::SetSourceTypeForAll, value(BaseTask::SetSourceTypeForAll, TestInstallation::LutProfile)},
        {BaseTask::SetExposure, value(BaseTask::SetExposure, 0.5f)},
        {BaseTask::SetKelvin, value(BaseTask::SetKelvin, 4300.0f)},
        {BaseTask::SetStockType, value(BaseTask::SetStockType, QStringLiteral("2383"))},
        {BaseTask::SetStockAmount, value(BaseTask::SetStockAmount, int32_t(50))},
        {BaseTask::SetCurveAmount, value(BaseTask::SetCurveAmount, int32_t(40))},
        {BaseTask::SetGrainSize, value(BaseTask::SetGrainSize, QStringLiteral("35mm"))},
        {BaseTask::SetGrainAmount, value(BaseTask::SetGrainAmount, int32_t(30))},
        {BaseTask::SetLowWheel, value(BaseTask::SetLowWheel, wheel)},
        {BaseTask::SetMidWheel, value(BaseTask::SetMidWheel, wheel)},
        {BaseTask::SetHighWheel, value(BaseTask::SetHighWheel, wheel)},
        {BaseTask::SetLift, value(BaseTask::SetLift, 0.2f)},
        {BaseTask::SetGamma, value(BaseTask::SetGamma, 1.3f)},
        {BaseTask::SetGain, value(BaseTask::SetGain, 0.8f)},
        {BaseTask::SetSaturation, value(BaseTask::SetSaturation, 1.4f)},
        {BaseTask::SetHistogramSlider,
         value(BaseTask::SetHistogramSlider, HistogramSliderData{0.1f, 0.45f, 0.9f})},
        {BaseTask::SetShowOriginal, value(BaseTask::SetShowOriginal, true)},
        {BaseTask::SetStartingPoint, value(BaseTask::SetStartingPoint, uint32_t(10))},
        {BaseTask::SetEndingPoint, value(BaseTask::SetEndingPoint, uint32_t(20))},
        {BaseTask::SetSourceTypeOfClip, just([](Project& p) {
             // The payload holds the address of the clip's uuid and not a copy, so the second clip
             // has to stay in the shot list until the command has run.
             return new BaseTask(BaseTask::SetSourceTypeOfClip,
                                 std::make_unique<ClipProfile>(ClipProfile{
                                     TestInstallation::LutProfile, &p.model.shotList().at(1)->getUuid()}));
         })},
        {BaseTask::ResetAllSettings, afterExposure(BaseTask::ResetAllSettings)},
        {BaseTask::ApplyPreset, just([](Project& p) {
             // The preset was made from the current clip's settings, so applying it unaltered
             // would leave the grading as it is. A gamma of 1.4 makes the difference visible.
             p.store->getPresetForId(p.preset)->getSettings()->setGamma(1.4f);
             return new BaseTask(BaseTask::ApplyPreset, PresetApplication{p.preset, {p.clip(0), p.clip(1)}});
         })},
    };
    // Each answers the set command that holds the current value: a step on the history.
    for (uint32_t code :
         {BaseTask::ExposureAboutToChange, BaseTask::KelvinAboutToChange, BaseTask::StockAmountAboutToChange,
          BaseTask::CurveAmountAboutToChange, BaseTask::GrainAmountAboutToChange,
          BaseTask::LowWheelAboutToChange, BaseTask::MidWheelAboutToChange, BaseTask::HighWheelAboutToChange,
          BaseTask::LiftAboutToChange, BaseTask::GammaAboutToChange, BaseTask::GainAboutToChange,
          BaseTask::SaturationAboutToChange, BaseTask::HistogramSliderAboutToChange})
        r.emplace(code, bare(code));
    return r;
}

} // namespace

// Runs each command on a second thread while the test's thread plays the view that holds the lock.
// Snapshots from before, during and after the hold are then compared according to what
// Model::changesState says about the command.
class TestCommandLocks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void againstAViewHoldingTheLock_data()
    {
        QTest::addColumn<uint32_t>("code");
        // The codes come from the enum's meta information, so a command added to the enum gets a
        // test row by itself and fails until rows() knows it.
        const QMetaEnum codes = QMetaEnum::fromType<BaseTask::Code>();
        for (int i = 0; i < codes.keyCount(); ++i)
            QTest::newRow(codes.key(i)) << uint32_t(codes.value(i));
    }
    void againstAViewHoldingTheLock()
    {
        QFETCH(uint32_t, code);
        const std::map<uint32_t, Row> table = rows();
        const auto row = table.find(code);
        QVERIFY2(row != table.end(), "a command without a row: add one");
        // A new project for each command, so no command sees what an earlier one left behind.
        Project project;
        row->second.before(project);
        // Built after the preparation, because some rows read its result: RestoreShot takes its
        // payload from the history that the removal left.
        std::unique_ptr<BaseTask> command(row->second.command(project));
        QVERIFY(command);
        // Taken before the task thread exists, so nothing can be changing the project yet.
        const QStringList before = project.state();

        StateLock* lock = project.model.stateLock();
        lock->lockForRead();
        // Written by the task thread and polled by this one, hence atomic.
        std::atomic<bool> ran{false};
        std::unique_ptr<QThread> taskThread(QThread::create([&] {
            // The lambda takes the command out of this function's pointer, which must not be used
            // again once the thread has started. The flag is set only after the call returns, so a
            // command stuck at the lock leaves it false.
            project.model.runQueuedCommand(std::move(command));
            ran = true;
        }));
        taskThread->start();
        // However long the task thread takes to get there: it runs the command or waits for the lock.
        QVERIFY2(waitFor([&] { return ran || lock->waitingWriters() > 0; }, ModelAnswerMs),
                 waited("ran || lock->waitingWriters() > 0", ModelAnswerMs));
        const bool changes = project.model.changesState(code);
        // The wait above ended either because the command finished or because a writer is queued.
        // For a changing command only the second is right.
        if (changes)
            QVERIFY2(!ran, "a command that changes the state ran while a view held the lock");
        // Read while the lock is still held, with the writer possibly waiting behind it.
        const QStringList during = project.state();
        // Lets a waiting command go on; without this the wait for the thread below would run out.
        lock->unlock();
        // Once the thread has ended, the snapshots below cannot race with the command.
        QVERIFY(taskThread->wait(ModelAnswerMs));
        if (changes) {
            // Nothing a view reads may have moved while the lock was held, not even in part.
            QCOMPARE(during, before);
            // Guards against an empty proof: a command that had no visible effect would pass the
            // comparison above without showing that it waited for anything.
            QVERIFY2(project.state() != before,
                     "the row changes nothing a view reads: give it a command that does");
        } else {
            QVERIFY2(ran, "a read-only command waited for a view");
            // By now the command has finished, so this covers its whole run and not just the time
            // under the lock.
            QCOMPARE(project.state(), before);
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLocks)
#include "tst_commandlocks.moc"
