/*
 * Runs commands directly on a Model and checks the clips, the signals and the undo and redo lists
 * that result. A command takes effect before runCommands() returns, so results are read on the
 * next line. Most changes file an answer, a task that would reverse them: a plain command files it
 * on the undo list, undoing files one on the redo list, and redoing files one on the undo list
 * again. Both lists hold the newest record first. Tests usually load clips, attach spies after
 * that so loading is not counted, and then send the commands under test.
 */
#include "media/MetadataManager.h"
#include "model/Model.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/TestInstallation.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Made anew for each run, in the text form with braces that presets and clips use for their ids
// here.
const QByteArray PresetP = QUuid::createUuid().toByteArray();

// Gives the id in the form commands expect as payload. The item must not be null.
QByteArray idOf(const SequenceItem* item)
{
    return item->getUuid().toByteArray();
}

// Clips as a loaded project brings them; the first becomes current.
void addClips(Model& model, const ShotListClips& clips, int count, const QByteArray& presetId = QByteArray())
{
    for (int i = 0; i < count; ++i)
        model.runCommands(clips.addRecord(i, presetId));
}

// The current clip's live settings, not a copy. A test that writes through this pointer bypasses
// the commands, so nothing is recorded and no signal is sent. There must be a current clip, as the
// result of currentItem() is not checked.
ClipSettings* current(const Model& model)
{
    return model.currentItem()->getSettings();
}

// A drag of the exposure control: one about-to-change, then the values.
void dragExposure(Model& model, const QList<float>& values)
{
    // This command files the value from before the drag. The set commands that follow file nothing
    // themselves, which is why a whole drag is one step.
    model.runCommands(new BaseTask(BaseTask::ExposureAboutToChange));
    for (float value : values)
        model.runCommands(new BaseTask(BaseTask::SetExposure, value));
}

// Reduces a history list to its command codes, newest first. Comparing the tasks themselves would
// compare pointers.
QList<uint32_t> codes(const QList<BaseTask*>& list)
{
    QList<uint32_t> result;
    for (const BaseTask* task : list)
        result.append(task->code());
    return result;
}

} // namespace

class TestModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // A set command sent alone changes the value and signals it but leaves both lists as they are.
    // The drag and undo at the start exist to put a record on the redo list, so that leaving it
    // alone can be told from having nothing to clear.
    void setWithoutDragRecordsNothing()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        dragExposure(model, {0.5f});
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.redoList().size(), 1);

        QSignalSpy exposure(&model, &Model::exposureAmountChanged);
        model.runCommands(new BaseTask(BaseTask::SetExposure, 0.25f));
        QCOMPARE(current(model)->getExposure(), 0.25f);
        QCOMPARE(exposure.size(), 1);
        QVERIFY(model.undoList().isEmpty());
        QCOMPARE(model.redoList().size(), 1);

        // A drag's first command records the value before it and clears the redo list.
        model.runCommands(new BaseTask(BaseTask::KelvinAboutToChange));
        QCOMPARE(codes(model.undoList()), QList<uint32_t>{BaseTask::SetKelvin});
        // 5600 is the kelvin value of a new clip, recorded although no new value has been set yet.
        QCOMPARE(*model.undoList().first()->payload<float>(), 5600.0f);
        QVERIFY(model.redoList().isEmpty());
    }

    // Follows one drag through the lists. Exposure goes 0.0, 0.5, 0.7, 0.9, and the undo list
    // holds one record with 0.0. Undo sets 0.0 and files 0.9 for redo; redo sets 0.9 and files 0.0
    // again. The values in between are not kept.
    void dragIsOneUndoStep()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        dragExposure(model, {0.5f, 0.7f, 0.9f});
        QCOMPARE(codes(model.undoList()), QList<uint32_t>{BaseTask::SetExposure});
        QCOMPARE(*model.undoList().first()->payload<float>(), 0.0f);

        QSignalSpy exposure(&model, &Model::exposureAmountChanged);
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(current(model)->getExposure(), 0.0f);
        QCOMPARE(exposure.size(), 1);
        QCOMPARE(exposure.first().first().toFloat(), 0.0f);
        QVERIFY(model.undoList().isEmpty());
        QCOMPARE(codes(model.redoList()), QList<uint32_t>{BaseTask::SetExposure});
        QCOMPARE(*model.redoList().first()->payload<float>(), 0.9f);

        model.runCommands(new BaseTask(BaseTask::Redo));
        QCOMPARE(current(model)->getExposure(), 0.9f);
        QCOMPARE(*model.undoList().first()->payload<float>(), 0.0f);
    }

    // The expected codes are written as numbers and not as enumerators, so a changed enumerator
    // value fails here and does not pass unnoticed on both sides of the comparison.
    void aboutToChangeAnswersItsSetCommand_data()
    {
        QTest::addColumn<uint>("aboutToChange");
        QTest::addColumn<uint>("set");
        const QList<QPair<uint32_t, uint32_t>> pairs = {
            {BaseTask::ExposureAboutToChange, 0x00FF0003},
            {BaseTask::KelvinAboutToChange, 0x00FF0004},
            {BaseTask::StockAmountAboutToChange, 0x00FF0006},
            {BaseTask::CurveAmountAboutToChange, 0x00FF0007},
            {BaseTask::GrainAmountAboutToChange, 0x00FF0009},
            {BaseTask::LowWheelAboutToChange, 0x00FF000A},
            {BaseTask::MidWheelAboutToChange, 0x00FF000B},
            {BaseTask::HighWheelAboutToChange, 0x00FF000C},
            {BaseTask::LiftAboutToChange, 0x00FF000D},
            {BaseTask::GammaAboutToChange, 0x00FF000E},
            {BaseTask::GainAboutToChange, 0x00FF000F},
            {BaseTask::SaturationAboutToChange, 0x00FF0010},
            {BaseTask::HistogramSliderAboutToChange, 0x00FF0011},
        };
        for (const auto& pair : pairs)
            QTest::addRow("0x%08X", pair.first) << uint(pair.first) << uint(pair.second);
    }

    // Sends an about-to-change with no value after it. That alone must file the matching set
    // command holding the present value, and undoing it must leave the settings as a new clip has
    // them.
    void aboutToChangeAnswersItsSetCommand()
    {
        QFETCH(uint, aboutToChange);
        QFETCH(uint, set);
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(aboutToChange));
        QVERIFY(recorder.names().size() <= 1); // at most the unsaved notice
        QCOMPARE(codes(model.undoList()), QList<uint32_t>{set});
        // Undoing the drag puts the value back through the set command (unchanged levels are
        // dropped, as every levels command that changes nothing).
        model.runCommands(new BaseTask(BaseTask::Undo));
        if (set != BaseTask::SetHistogramSlider)
            QCOMPARE(codes(model.redoList()), QList<uint32_t>{set});
        QCOMPARE(*current(model), ClipSettings());
    }

    // Stock type and grain size need no about-to-change: each such command files the previous name
    // itself, so two commands give two undo steps.
    void swapCommandsRecordEveryChange()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        QSignalSpy source(&model, &Model::sourceAndOrStockChanged);
        QSignalSpy grain(&model, &Model::grainSizeChanged);
        model.runCommands(new BaseTask(BaseTask::SetStockType, QStringLiteral("2383")));
        model.runCommands(new BaseTask(BaseTask::SetGrainSize, QStringLiteral("Super 8")));
        // The first value is the source type the clip starts with. The signal carries it together
        // with the stock, though the command changed just the stock.
        QCOMPARE(source.first(), (QList<QVariant>{825250895u, QStringLiteral("2383")}));
        QCOMPARE(grain.first(),
                 (QList<QVariant>{825250895u, QStringLiteral("2383"), QStringLiteral("Super 8")}));
        QCOMPARE(codes(model.undoList()), (QList<uint32_t>{BaseTask::SetGrainSize, BaseTask::SetStockType}));
        // last() is the oldest record, the stock change, and holds the name from before it.
        QCOMPARE(*model.undoList().last()->payload<QString>(), QStringLiteral("5207"));

        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(current(model)->getStockName(), QStringLiteral("5207"));
        QCOMPARE(current(model)->getGrainScaleName(), QStringLiteral("35 mm Full Frame"));
        QCOMPARE(source.last(), (QList<QVariant>{825250895u, QStringLiteral("5207")}));
        QCOMPARE(*model.redoList().first()->payload<QString>(), QStringLiteral("2383"));
    }

    // The notice marks the step from unchanged to changed, not each edit. The drag raises it, the
    // stock change after it does not, and loading clips does not either. ClearProject starts a new
    // state, so the next drag raises it a second time.
    void unsavedNoticeOncePerState()
    {
        ShotListClips clips;
        Model model;
        QSignalSpy unsaved(&model, &Model::unsavedChangesNoticed);
        addClips(model, clips, 1);
        QCOMPARE(unsaved.size(), 0);
        dragExposure(model, {0.1f});
        model.runCommands(new BaseTask(BaseTask::SetStockType, QStringLiteral("2383")));
        QCOMPARE(unsaved.size(), 1);
        model.runCommands(new BaseTask(BaseTask::ClearProject, QString()));
        addClips(model, clips, 1);
        QCOMPARE(unsaved.size(), 1);
        dragExposure(model, {0.2f});
        QCOMPARE(unsaved.size(), 2);
    }

    // The recorder has to stay empty: an undo or redo with nothing to do sends no signal, not even
    // the begin and end of a long operation.
    void undoAndRedoOnEmptyListsDoNothing()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::Redo));
        QVERIFY(recorder.names().isEmpty());
        QVERIFY(model.undoList().isEmpty());
        QVERIFY(model.redoList().isEmpty());
    }

    // Three drags between GroupBegin and GroupEnd must go back and forth with a single command.
    // The group markers are records in the lists themselves, and undo and redo run from one marker
    // to the other.
    void groupIsOneStepBothWays()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        model.runCommands(new BaseTask(BaseTask::GroupBegin));
        dragExposure(model, {1.0f});
        model.runCommands(new BaseTask(BaseTask::KelvinAboutToChange));
        model.runCommands(new BaseTask(BaseTask::SetKelvin, 3200.0f));
        model.runCommands(new BaseTask(BaseTask::LiftAboutToChange));
        model.runCommands(new BaseTask(BaseTask::SetLift, 0.8f));
        model.runCommands(new BaseTask(BaseTask::GroupEnd));
        // Newest first, so the end marker is in front and is what an undo meets first.
        const QList<uint32_t> undoSide = {BaseTask::GroupEnd, BaseTask::SetLift, BaseTask::SetKelvin,
                                          BaseTask::SetExposure, BaseTask::GroupBegin};
        QCOMPARE(codes(model.undoList()), undoSide);

        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(*current(model), ClipSettings());
        QCOMPARE(recorder.names().first(), QStringLiteral("longOperationBegin"));
        QCOMPARE(recorder.names().last(), QStringLiteral("longOperationEnded"));
        // One begin for the whole group, however many records it holds.
        QCOMPARE(recorder.names().count(QStringLiteral("longOperationBegin")), 1);
        QVERIFY(model.undoList().isEmpty());
        // Undoing takes records from the front and files each answer at the front of the other
        // list, which turns the order round: GroupBegin, SetExposure, SetKelvin, SetLift,
        // GroupEnd. A redo therefore meets the begin marker first.
        QList<uint32_t> redoSide = undoSide;
        std::reverse(redoSide.begin(), redoSide.end());
        QCOMPARE(codes(model.redoList()), redoSide);

        recorder.clear();
        model.runCommands(new BaseTask(BaseTask::Redo));
        QCOMPARE(current(model)->getExposure(), 1.0f);
        QCOMPARE(current(model)->getKelvin(), 3200.0f);
        QCOMPARE(current(model)->getLift(), 0.8f);
        QCOMPARE(recorder.names().first(), QStringLiteral("longOperationBegin"));
        QCOMPARE(recorder.names().last(), QStringLiteral("longOperationEnded"));
        QCOMPARE(codes(model.undoList()), undoSide);
        QVERIFY(model.redoList().isEmpty());
    }

    void editOfPresetLinkedClip_data()
    {
        QTest::addColumn<uint>("code");
        QTest::newRow("drag") << uint(BaseTask::ExposureAboutToChange);
        QTest::newRow("stock") << uint(BaseTask::SetStockType);
        QTest::newRow("reset") << uint(BaseTask::ResetAllSettings);
    }

    // An edit of a clip linked to a preset drops the link. Checks for three kinds of edit that the
    // step filed is the preset's application to this clip, that the link signal reports an empty
    // preset id, and that the redo list is cleared.
    void editOfPresetLinkedClip()
    {
        QFETCH(uint, code);
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1, PresetP);
        // Something to redo: a linked clip's own record that keeps the link.
        model.runCommands(new BaseTask(BaseTask::SetShowOriginal, true));
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.redoList().size(), 1);
        QSignalSpy unsaved(&model, &Model::unsavedChangesNoticed);
        // Clearing the project resets the unsaved state, so the same preparation is run again on a
        // new clip. It raises the notice, and the spy is emptied afterwards; a count of 0 at the
        // end then means the edit raised no second one.
        model.runCommands(new BaseTask(BaseTask::ClearProject, QString()));
        addClips(model, clips, 1, PresetP);
        model.runCommands(new BaseTask(BaseTask::SetShowOriginal, true));
        model.runCommands(new BaseTask(BaseTask::Undo));
        unsaved.clear();

        QSignalSpy link(&model, &Model::sequenceItemGotPreset);
        // The stock command needs a name as payload; the other two codes are sent without one.
        BaseTask* edit =
            code == BaseTask::SetStockType ? new BaseTask(code, QStringLiteral("2383")) : new BaseTask(code);
        model.runCommands(edit);
        // The undo step is the preset applied again; the edit is filed like any other.
        BaseTask* apply = model.undoList().first();
        QCOMPARE(apply->code(), uint32_t(BaseTask::ApplyPreset));
        QCOMPARE(apply->payload<PresetApplication>()->presetId, PresetP);
        QCOMPARE(apply->payload<PresetApplication>()->sequenceItemIds,
                 QList<QByteArray>{idOf(model.currentItem())});
        // For the drag and the stock change the preset record stands in place of the old value's
        // record, so there is one record and not two.
        if (code != BaseTask::ResetAllSettings)
            QCOMPARE(model.undoList().size(), 1);
        QVERIFY(model.currentItem()->getPresetUUID().isEmpty());
        QCOMPARE(link.size(), 1);
        QCOMPARE(link.first(), (QList<QVariant>{QByteArray(), idOf(model.currentItem())}));
        QVERIFY(model.redoList().isEmpty());
        QCOMPARE(unsaved.size(), 0); // already noticed by the show-original change
    }

    // The drag both drops the link and changes a value, yet the notice comes once.
    void unlinkingEditRaisesUnsavedNotice()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1, PresetP);
        QSignalSpy unsaved(&model, &Model::unsavedChangesNoticed);
        dragExposure(model, {0.4f});
        QCOMPARE(unsaved.size(), 1);
    }

    void undoRefreshesViewBeforeUnlinking()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1, PresetP);
        SignalRecorder recorder(&model);
        // Passing UndoCommand makes the Model treat the task as a step being undone, so its
        // answers go to the redo list.
        model.runCommands(new BaseTask(BaseTask::SetExposure, 0.3f), Model::UndoCommand);
        const QStringList names = recorder.names();
        // Needed beside the comparison below: indexOf() gives -1 for a missing name, and -1 would
        // count as earlier than the link signal.
        QVERIFY(names.indexOf(QStringLiteral("viewNeedRefresh")) >= 0);
        QVERIFY(names.indexOf(QStringLiteral("viewNeedRefresh")) <
                names.indexOf(QStringLiteral("sequenceItemGotPreset")));
        // The edit's own record in front of the preset's.
        QCOMPARE(codes(model.redoList()), (QList<uint32_t>{BaseTask::SetExposure, BaseTask::ApplyPreset}));
    }

    // Trims and the show-original switch are not part of a grade, so they leave the preset link in
    // place and file ordinary records of their own.
    void trimsAndShowOriginalKeepPresetLink()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1, PresetP);
        QSignalSpy start(&model, &Model::startPointChanged);
        model.runCommands(new BaseTask(BaseTask::SetShowOriginal, true));
        model.runCommands(new BaseTask(BaseTask::SetStartingPoint, 10u));
        model.runCommands(new BaseTask(BaseTask::SetEndingPoint, 90u));
        QCOMPARE(model.currentItem()->getPresetUUID(), PresetP);
        QCOMPARE(codes(model.undoList()),
                 (QList<uint32_t>{BaseTask::SetEndingPoint, BaseTask::SetStartingPoint,
                                  BaseTask::SetShowOriginal}));
        // Compares addresses: the signal points at the id inside the clip itself and not at a
        // copy.
        QCOMPARE(start.first().first().value<const QUuid*>(), &model.currentItem()->getUuid());
        QCOMPARE(start.first().last().toUInt(), 10u);
        // Two undos take back the trims, newest first: the end goes from 90 to 100, then the start
        // from 10 to 0. The show-original record remains.
        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.currentItem()->getStartingPoint(), 0u);
        QCOMPARE(model.currentItem()->getEndingPoint(), 100u);
    }

    // Codes that no command uses: three share their upper digits with codes that are in use, and
    // one has upper digits of its own.
    void unassignedCodeIsItsOwnAnswer_data()
    {
        QTest::addColumn<uint>("code");
        QTest::newRow("history") << 0x00000009u;
        QTest::newRow("project") << 0x000F0005u;
        QTest::newRow("clip settings") << 0x00FF0030u;
        QTest::newRow("unknown family") << 0x12340001u;
    }

    // A task whose code has no handler is filed as its own answer. The same object moves from the
    // undo list to the redo list, which comparing the pointers shows; a copy would fail. Filing it
    // also clears the redo record prepared by the drag and undo.
    void unassignedCodeIsItsOwnAnswer()
    {
        QFETCH(uint, code);
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        dragExposure(model, {0.5f});
        model.runCommands(new BaseTask(BaseTask::Undo));
        auto* task = new BaseTask(code);
        model.runCommands(task);
        QCOMPARE(model.undoList(), QList<BaseTask*>{task});
        QVERIFY(model.redoList().isEmpty());
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.redoList(), QList<BaseTask*>{task});
    }

    // Restoring a snapshot exchanges the clip's settings and preset link with those in the task,
    // so the answer is a snapshot of the state before. Here exposure 2.0 and {b} go in, 1.0 and
    // {a} are kept, and an undo swaps them back.
    void snapshotSwapsGradeAndLink()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1, "{a}");
        current(model)->setExposure(1.0f);
        current(model)->setSourceType(TestInstallation::LutProfile);
        ClipSettings grade;
        grade.setExposure(2.0f);
        grade.setSourceType(TestInstallation::UninstalledProfile);
        const QByteArray clip = idOf(model.currentItem());
        SignalRecorder recorder(&model);
        QSignalSpy link(&model, &Model::sequenceItemGotPreset);
        model.runCommands(
            new BaseTask(BaseTask::RestoreSettingsSnapshot, SettingsSnapshot{"{b}", grade, clip}));
        QCOMPARE(current(model)->getExposure(), 2.0f);
        // The profile is not part of the exchange in this case: the snapshot names
        // UninstalledProfile, and the clip keeps LutProfile.
        QCOMPARE(current(model)->getSourceType(), TestInstallation::LutProfile);
        QCOMPARE(model.currentItem()->getPresetUUID(), QByteArray("{b}"));
        QVERIFY(recorder.names().contains(QStringLiteral("currentSettingsReset")));
        QCOMPARE(link.first(), (QList<QVariant>{QByteArray("{b}"), clip}));
        const SettingsSnapshot* kept = model.undoList().first()->payload<SettingsSnapshot>();
        QCOMPARE(kept->settings.getExposure(), 1.0f);
        QCOMPARE(kept->presetId, QByteArray("{a}"));
        QCOMPARE(kept->sequenceItemId, clip);

        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(current(model)->getExposure(), 1.0f);
        QCOMPARE(model.currentItem()->getPresetUUID(), QByteArray("{a}"));
    }

    // A snapshot for a clip id that is not in the shot list has nothing to exchange with. It must
    // pass through undo and redo with its values intact and must not fall back on the current
    // clip, whose exposure stays 0.0.
    void snapshotOfRemovedClipTravelsUnchanged()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        ClipSettings grade;
        grade.setExposure(2.0f);
        model.runCommands(
            new BaseTask(BaseTask::RestoreSettingsSnapshot, SettingsSnapshot{"{b}", grade, "{gone}"}));
        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::Redo));
        const SettingsSnapshot* kept = model.undoList().first()->payload<SettingsSnapshot>();
        QCOMPARE(kept->settings.getExposure(), 2.0f);
        QCOMPARE(kept->presetId, QByteArray("{b}"));
        QCOMPARE(current(model)->getExposure(), 0.0f);
    }

    void setCommandsFollowTheCurrentClip()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 2);
        SequenceItem* first = model.shotList().at(0);
        SequenceItem* second = model.shotList().at(1);
        // The first clip added is current, so this drag changes that one and records 0.0.
        dragExposure(model, {0.5f});
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(second)));
        model.runCommands(new BaseTask(BaseTask::Undo));
        // The recorded value goes to whichever clip is current.
        QCOMPARE(first->getSettings()->getExposure(), 0.5f);
        // The undo writes the recorded 0.0 to the second clip, which already had it. The proof
        // that the value went there and not back to its origin is that the first clip still has
        // 0.5.
        QCOMPARE(second->getSettings()->getExposure(), 0.0f);
    }

    // Levels equal to the clip's own are dropped: no signal, no record, and the redo list stays.
    // Sent as a redo, an answer would have been filed on the undo list, so an empty list there
    // shows that none was made.
    void equalLevelsRecordNothing()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        dragExposure(model, {0.5f});
        model.runCommands(new BaseTask(BaseTask::Undo));
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::SetHistogramSlider, HistogramSliderData()),
                          Model::RedoCommand);
        QVERIFY(recorder.names().filter(QStringLiteral("histogram")).isEmpty());
        QVERIFY(model.undoList().isEmpty());
        QCOMPARE(model.redoList().size(), 1);
        model.runCommands(new BaseTask(BaseTask::SetHistogramSlider, HistogramSliderData{0.1f, 0.5f, 1.0f}));
        QCOMPARE(recorder.names().count(QStringLiteral("histogramSliderChanged")), 1);
    }

    // Setting the profile for all clips is filed as one group with a record per clip. The current
    // clip, the second of three, gets SetSourceType, and the other two get SetSourceTypeOfClip,
    // which has to name its clip because it does not act on the current one.
    void profileForAllIsOneGroup()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 3, PresetP);
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(model.shotList().at(1))));
        const uint32_t lut = TestInstallation::LutProfile;
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::SetSourceTypeForAll, lut));
        for (const SequenceItem* clip : model.shotList())
            QCOMPARE(clip->getSettings()->getSourceType(), lut);
        QCOMPARE(codes(model.undoList()),
                 (QList<uint32_t>{BaseTask::GroupEnd, BaseTask::SetSourceTypeOfClip, BaseTask::SetSourceType,
                                  BaseTask::SetSourceTypeOfClip, BaseTask::GroupBegin}));
        // A preset carries no camera profile: the current clip keeps following it.
        QCOMPARE(model.currentItem()->getPresetUUID(), PresetP);
        QCOMPARE(recorder.names().first(), QStringLiteral("longOperationBegin"));
        QCOMPARE(recorder.names().last(), QStringLiteral("longOperationEnded"));

        model.runCommands(new BaseTask(BaseTask::Undo));
        for (const SequenceItem* clip : model.shotList())
            QCOMPARE(clip->getSettings()->getSourceType(), 825250895u);
        model.runCommands(new BaseTask(BaseTask::Redo));
        for (const SequenceItem* clip : model.shotList())
            QCOMPARE(clip->getSettings()->getSourceType(), lut);
    }

    void resetKeepsProfileAndUndoRestores()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 1);
        // Written directly to the settings, so the undo list stays free of a profile change.
        current(model)->setSourceType(TestInstallation::LutProfile);
        dragExposure(model, {2.0f});
        // Leaves an exposure record on the redo list, for the check after the reset.
        model.runCommands(new BaseTask(BaseTask::Undo));
        QSignalSpy reset(&model, &Model::currentSettingsReset);
        // Gives the reset something to change without filing a record or clearing the redo list,
        // as a drag would do.
        current(model)->setExposure(2.0f);
        model.runCommands(new BaseTask(BaseTask::ResetAllSettings));
        QCOMPARE(current(model)->getExposure(), 0.0f);
        QCOMPARE(current(model)->getSourceType(), TestInstallation::LutProfile);
        QCOMPARE(reset.size(), 1);
        // The signal points at the clip's own settings object: the reset changes its content and
        // does not replace it.
        QCOMPARE(reset.first().first().value<const ClipSettings*>(), current(model));
        // Filed on the undo list; the drag undone before the reset stays redoable.
        QCOMPARE(codes(model.undoList()), QList<uint32_t>{BaseTask::RestoreSettingsSnapshot});
        QCOMPARE(codes(model.redoList()), QList<uint32_t>{BaseTask::SetExposure});
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(current(model)->getExposure(), 2.0f);
    }

    // newCurrent counts in the list after the removal. Removing index 2 of three leaves 0 and 1,
    // and the new last clip, 1, becomes current. Removing index 0 makes the clip that moves up to
    // 0 current. With no clip left it is -1, for none.
    void removingCurrentClip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("newCurrent");
        QTest::newRow("last of three") << 3 << 2 << 1;
        QTest::newRow("first of three") << 3 << 0 << 0;
        QTest::newRow("only one") << 1 << 0 << -1;
    }

    void removingCurrentClip()
    {
        QFETCH(int, count);
        QFETCH(int, removed);
        QFETCH(int, newCurrent);
        ShotListClips clips;
        Model model;
        addClips(model, clips, count);
        SequenceItem* item = model.shotList().at(removed);
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(item)));
        // Built before the removal from the parts on either side of the removed index. For three
        // clips and index 2 it holds the first two, so rest.at(1) is the expected current clip.
        const QList<SequenceItem*> rest =
            QList<SequenceItem*>(model.shotList()).mid(0, removed) + model.shotList().mid(removed + 1);
        SignalRecorder recorder(&model);
        QSignalSpy list(&model, &Model::shotListNeedRefresh);
        model.runCommands(new BaseTask(BaseTask::RemoveShot, idOf(item)));
        SequenceItem* expected = newCurrent >= 0 ? rest.at(newCurrent) : nullptr;
        QCOMPARE(model.currentItem(), expected);
        // The view is told to refresh when another clip takes over, but not when the list has
        // become empty.
        QCOMPARE(recorder.names().contains(QStringLiteral("viewNeedRefresh")), expected != nullptr);
        // The list signal carries the clip, true for a removal, and the index the clip had before
        // it.
        QCOMPARE(list.first().first().value<SequenceItem*>(), item);
        QCOMPARE(list.first().at(1).toBool(), true);
        QCOMPARE(list.first().at(2).toInt(), removed);
        // Undo puts the same clip back where it was.
        const BaseTask* answer = model.undoList().first();
        QCOMPARE(answer->code(), uint32_t(BaseTask::RestoreShot));
        QCOMPARE(answer->payload<RemovedShot>()->sequenceItemId, idOf(item));
        QCOMPARE(answer->payload<RemovedShot>()->position, removed);
        // The removed clip stays readable for views that hold it.
        QCOMPARE(item->getAsset(), clips.asset(removed));
    }

    // Removing a clip must not destroy it: undo brings back the same object with its settings
    // object, trims, grade and preset link. The pointers taken before the removal are compared
    // with those found afterwards, so an equal copy would not pass.
    void undoingRemovalRestoresTheSameClip()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 3);
        SequenceItem* item = model.shotList().at(1);
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(item)));
        model.runCommands(new BaseTask(BaseTask::SetStartingPoint, 10u));
        model.runCommands(new BaseTask(BaseTask::SetEndingPoint, 60u));
        dragExposure(model, {0.75f});
        // Set after the drag because an exposure edit drops the preset link, and set directly so
        // that no record is filed.
        item->setPresetUUID(PresetP);
        ClipSettings* settings = item->getSettings();
        const ClipSettings grade = *settings;
        const QList<SequenceItem*> before = model.shotList();

        model.runCommands(new BaseTask(BaseTask::RemoveShot, idOf(item)));
        // Of three clips the middle one is removed, and the one that moves up into its place
        // becomes current.
        QCOMPARE(model.currentItem(), before.at(2));
        QSignalSpy linked(&model, &Model::sequenceItemGotPreset);
        QSignalSpy listed(&model, &Model::shotListNeedRefresh);
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.shotList(), before);
        // Views are told where it went back, not only that it did.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().at(0).value<SequenceItem*>(), item);
        QCOMPARE(listed.first().at(1).toBool(), false);
        QCOMPARE(listed.first().at(2).toInt(), 1);
        QCOMPARE(item->getSettings(), settings);
        QCOMPARE(*settings, grade);
        QCOMPARE(item->getStartingPoint(), 10u);
        QCOMPARE(item->getEndingPoint(), 60u);
        QCOMPARE(item->getPresetUUID(), PresetP);
        QCOMPARE(linked.size(), 1);
        // The settings must also be found under the clip's id again, as the same object.
        QCOMPARE(model.settingsManager().getSettingsForID(item->getUuid()), settings);

        // Redo takes the same clip off again, and undo brings it back once more.
        model.runCommands(new BaseTask(BaseTask::Redo));
        QVERIFY(!model.shotList().contains(item));
        model.runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(model.shotList(), before);
    }

    // A group in which nothing is recorded must leave no trace: its begin marker is not kept on
    // the undo list, and the redo list is not cleared. The second half shows the opposite for a
    // group with one real removal.
    void groupThatRecordsNothingIsNoStep()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 2);
        dragExposure(model, {0.5f});
        model.runCommands(new BaseTask(BaseTask::Undo));
        // Saved: the next recorded change marks the project again.
        const QTemporaryDir folder;
        model.runCommands(new BaseTask(BaseTask::SaveProject, folder.filePath(QStringLiteral("p.vlpf"))));
        // Copies of the lists, so that the comparison below shows whether the Model changed its
        // own, down to the same task objects.
        const QList<BaseTask*> undo = model.undoList();
        const QList<BaseTask*> redo = model.redoList();
        QSignalSpy unsaved(&model, &Model::unsavedChangesNoticed);

        // A delete of a selection that names nothing in the shot list.
        model.runCommands(new BaseTask(BaseTask::GroupBegin));
        model.runCommands(new BaseTask(BaseTask::RemoveShot, QByteArray("{unknown}")));
        model.runCommands(new BaseTask(BaseTask::GroupEnd));
        QCOMPARE(model.undoList(), undo);
        QCOMPARE(model.redoList(), redo);
        QCOMPARE(model.shotList().size(), 2);

        // A group that does record something is one step and clears the redo list.
        model.runCommands(new BaseTask(BaseTask::GroupBegin));
        model.runCommands(new BaseTask(BaseTask::RemoveShot, idOf(model.shotList().first())));
        model.runCommands(new BaseTask(BaseTask::GroupEnd));
        QCOMPARE(codes(model.undoList()).mid(0, 3),
                 (QList<uint32_t>{BaseTask::GroupEnd, BaseTask::RestoreShot, BaseTask::GroupBegin}));
        QVERIFY(model.redoList().isEmpty());
        // Counts over both groups: the empty one must not add a notice to that of the real
        // removal.
        QCOMPARE(unsaved.size(), 1);
    }

    // Choosing the clip that is already current, or an id that is not in the list, sends no
    // signal. Choosing another clip reports the change first and then asks for the view to be
    // drawn again.
    void selectingCurrentClipAgainDoesNothing()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 2);
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(model.currentItem())));
        model.runCommands(new BaseTask(BaseTask::SelectShot, QByteArray("{unknown}")));
        QVERIFY(recorder.names().isEmpty());
        model.runCommands(new BaseTask(BaseTask::SelectShot, idOf(model.shotList().at(1))));
        QCOMPARE(recorder.names(), (QStringList{"currentClipChanged", "viewNeedRefresh"}));
        QCOMPARE(model.currentItem(), model.shotList().at(1));
    }

    void loadedClips()
    {
        ShotListClips clips;
        Model model;
        QSignalSpy link(&model, &Model::sequenceItemGotPreset);
        QSignalSpy currentChange(&model, &Model::currentClipChanged);
        model.runCommands(clips.addRecord(0, PresetP));
        SequenceItem* withoutSettings = clips.newClip(1);
        // The test clip comes with settings. They are deleted and the pointer is set to null,
        // since setting null alone would leak them and deleting alone would leave a dangling
        // pointer.
        delete withoutSettings->getSettings();
        withoutSettings->setSettings(nullptr);
        // Has to stand before the command that logs it. QtTest also fails the test if this message
        // does not come.
        QTest::ignoreMessage(QtDebugMsg, "Can't add settings to Settings Manager.");
        model.runCommands(
            new BaseTask(BaseTask::AddSequenceItem, BaseTask::OwnedSequenceItem(withoutSettings)));
        QCOMPARE(model.shotList().size(), 2);
        // Two clips were added, but just the first has a preset, so the link is reported once. The
        // current clip also changes once, as a later clip does not take over.
        QCOMPARE(link.size(), 1);
        QCOMPARE(link.first(), (QList<QVariant>{PresetP, idOf(model.shotList().first())}));
        QCOMPARE(currentChange.size(), 1);
        QCOMPARE(model.currentItem(), model.shotList().first());
        // Every clip has settings the handlers can work on.
        QVERIFY(withoutSettings->getSettings());
        QCOMPARE(*withoutSettings->getSettings(), ClipSettings());
        QVERIFY(model.undoList().isEmpty());
    }

    // Two drags and one undo leave a record on each list, so both have something to lose.
    void clearProjectEmptiesHistory()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 2);
        dragExposure(model, {0.5f});
        dragExposure(model, {0.6f});
        model.runCommands(new BaseTask(BaseTask::Undo));
        SignalRecorder recorder(&model);
        model.runCommands(new BaseTask(BaseTask::ClearProject, QStringLiteral("/projects/next.vlpf")));
        // The long operation stays open here: ClearProject begins it, and the later ProjectLoaded
        // ends it.
        QCOMPARE(recorder.names(),
                 (QStringList{"currentClipChanged", "resetListState", "longOperationBegin"}));
        QVERIFY(model.undoList().isEmpty());
        QVERIFY(model.redoList().isEmpty());
        QVERIFY(model.shotList().isEmpty());
        QVERIFY(!model.currentItem());
        recorder.clear();
        // Adds no signal to the recorder, as the history is empty; the one name expected below
        // belongs to ProjectLoaded.
        model.runCommands(new BaseTask(BaseTask::Undo));
        model.runCommands(new BaseTask(BaseTask::ProjectLoaded));
        QCOMPARE(recorder.names(), QStringList{"longOperationEnded"});
    }

    void rendererGetsRequestedItems()
    {
        ShotListClips clips;
        Model model;
        addClips(model, clips, 3);
        QList<const SequenceItem*> received;
        // The list comes as a bare pointer that the receiver owns, so the slot copies the content
        // and deletes it.
        connect(&model, &Model::sequenceItemsReadyToBeRender, this, [&](QList<const SequenceItem*>* items) {
            received = *items;
            delete items;
        });
        const QList<SequenceItem*>& list = model.shotList();
        auto ids =
            std::make_unique<QList<QByteArray>>(QList<QByteArray>{idOf(list[2]), "{unknown}", idOf(list[0])});
        model.runCommands(new BaseTask(BaseTask::SequenceItemsForRenderer, std::move(ids)));
        // The requested order is kept, third clip before first, and the unknown id between them is
        // left out without a gap or a null entry.
        QCOMPARE(received, (QList<const SequenceItem*>{list[2], list[0]}));
        QVERIFY(model.undoList().isEmpty());
    }

    void defaultProfileCommand()
    {
        ShotListClips clips;
        Model model;
        model.runCommands(new BaseTask(BaseTask::ChangeDefaultProfile, TestInstallation::LutProfile));
        QCOMPARE(model.settingsManager().getDefaultProfile(), TestInstallation::LutProfile);
        // A second Model reads the new default although it was given no command, so the value is
        // stored outside the first one.
        const Model next;
        QCOMPARE(next.settingsManager().getDefaultProfile(), TestInstallation::LutProfile);
        // Puts the stored default back, as the setting outlives this Model and other tests expect
        // clips to start with this source type.
        model.runCommands(new BaseTask(BaseTask::ChangeDefaultProfile, 825250895u));
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
