/*
 * Runs preset, clip and group commands through a Model and checks what each leaves behind:
 * signals, undo and redo records, the presets in the store, and the group files on disk. Commands
 * go in as BaseTask records through runCommands, and an Undo or Redo is itself such a record. The
 * Model works on a PresetsManager over a temporary folder, which the tests also use directly to
 * set up presets and look up results. Model, store and folder are made anew for each test, with
 * two groups and three clips, and the model must go before the store it points to.
 */
#include "media/MetadataManager.h"
#include "model/Model.h"
#include "presets/PresetFolder.h"
#include "presets/PresetsFileReader.h"
#include "presets/PresetsManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/TestInstallation.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Gives the codes of the first count records. A shorter list gives a shorter result, so a missing
// record shows as a failed comparison and not as a read past the end.
QList<uint32_t> codes(const QList<BaseTask*>& list, int count)
{
    QList<uint32_t> result;
    for (int i = 0; i < count && i < list.size(); ++i)
        result.append(list.at(i)->code());
    return result;
}

QByteArray idOf(const SequenceItem* item)
{
    return item->getUuid().toByteArray();
}

// One set command: the record, the notification and which of its arguments carries the value.
struct SetRow
{
    uint32_t code;
    // Builds a new record on each call, so the table can be rebuilt for each data row without
    // creating tasks that are never run.
    std::function<BaseTask*()> make;
    // The text made by SIGNAL(), matched by QSignalSpy at run time. A signature that fits no
    // signal of the Model still compiles, and shows only as a spy that counts nothing.
    const char* signal;
    // Counted from 0. SetSourceType and SetStockType share one signal and differ only here: the
    // first reads argument 0, the second argument 1.
    int argument;
    QVariant value;
    // True when the command, run as a new one, records its own undo step. False for the values
    // that record nothing in that mode and are answered only when run in the other modes.
    bool swap;
};

// T fixes both the type handed to BaseTask and the type inside the expected QVariant. That is why
// the table writes uint32_t(10) or int32_t(50) and not a bare number: the type has to fit the
// command's payload and the signal's argument.
template <typename T> SetRow row(uint32_t code, T value, const char* signal, int argument, bool swap)
{
    return {code,
            [code, value] { return new BaseTask(code, value); },
            signal,
            argument,
            QVariant::fromValue(value),
            swap};
}

// Each value must differ from what a new clip holds, since the test ends by checking that the
// undone value is not this one. A row set to its default would fail there.
QList<SetRow> setRows()
{
    const ColorWheelData wheel{0.4, 1.25};
    const HistogramSliderData levels{0.1f, 0.45f, 0.9f};
    return {
        row(BaseTask::SetSourceType, uint32_t(TestInstallation::LutProfile),
            SIGNAL(sourceAndOrStockChanged(unsigned int, QString)), 0, true),
        row(BaseTask::SetExposure, 0.5f, SIGNAL(exposureAmountChanged(float)), 0, false),
        row(BaseTask::SetKelvin, 5600.5f, SIGNAL(kelvinAmountChanged(float)), 0, false),
        row(BaseTask::SetStockType, QStringLiteral("2383"),
            SIGNAL(sourceAndOrStockChanged(unsigned int, QString)), 1, true),
        row(BaseTask::SetStockAmount, int32_t(50), SIGNAL(stockAmountChanged(int)), 0, false),
        row(BaseTask::SetCurveAmount, int32_t(40), SIGNAL(curveAmountChanged(int)), 0, false),
        row(BaseTask::SetGrainSize, QStringLiteral("35mm"),
            SIGNAL(grainSizeChanged(unsigned int, QString, QString)), 2, true),
        row(BaseTask::SetGrainAmount, int32_t(30), SIGNAL(grainAmountChanged(int)), 0, false),
        row(BaseTask::SetLowWheel, wheel, SIGNAL(lowWheelChanged(ColorWheelData)), 0, false),
        row(BaseTask::SetMidWheel, wheel, SIGNAL(midWheelChanged(ColorWheelData)), 0, false),
        row(BaseTask::SetHighWheel, wheel, SIGNAL(highWheelChanged(ColorWheelData)), 0, false),
        row(BaseTask::SetLift, 0.2f, SIGNAL(liftAmountChanged(float)), 0, false),
        row(BaseTask::SetGamma, 1.3f, SIGNAL(gammaAmountChanged(float)), 0, false),
        row(BaseTask::SetGain, 0.8f, SIGNAL(gainAmountChanged(float)), 0, false),
        row(BaseTask::SetSaturation, 1.4f, SIGNAL(saturationAmountChanged(float)), 0, false),
        row(BaseTask::SetHistogramSlider, levels, SIGNAL(histogramSliderChanged(HistogramSliderData)), 0,
            false),
        row(BaseTask::SetShowOriginal, true, SIGNAL(showOriginalChanged(bool)), 0, true),
        row(BaseTask::SetStartingPoint, uint32_t(10), SIGNAL(startPointChanged(const QUuid*, unsigned int)),
            1, true),
        row(BaseTask::SetEndingPoint, uint32_t(90), SIGNAL(endPointChanged(const QUuid*, unsigned int)), 1,
            true),
    };
}

} // namespace

// The tests rely on the newest record standing at the front of both lists. A grouped step
// therefore reads backwards, from GroupEnd down to GroupBegin, and one Undo takes back the whole
// of it.
class TestPresetCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(TestInstallation::install());
        // QVariant can compare these two types by value only after their comparator is registered.
        // The wheel and histogram rows need it when the signal's argument is compared with the
        // expected value.
        QMetaType::registerEqualsComparator<ColorWheelData>();
        QMetaType::registerEqualsComparator<HistogramSliderData>();
    }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // The test framework calls this before each test and before each data row, so no undo record
    // or group file carries over from one to the next.
    void init()
    {
        // Replacing the pointer also deletes the folder of the test before, whose store cleanup
        // has already destroyed.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_store.reset(new PresetsManager(m_dir->path()));
        m_model.reset(new Model);
        m_model->setPresetStore(m_store.get());
        m_group = m_store->createNewGroup(QStringLiteral("Group A"))->getId();
        m_other = m_store->createNewGroup(QStringLiteral("Group B"))->getId();
        for (int i = 0; i < 3; ++i)
            m_model->runCommands(m_clips.addRecord(i));
    }

    // The model holds a plain pointer to the store, so it has to be destroyed first.
    void cleanup()
    {
        m_model.reset();
        m_store.reset();
    }

    // A row carries only an index into setRows() and a mode, and the test builds the table again
    // to find its entry. With 19 commands and 3 modes this gives 57 runs, each named by its code
    // and mode.
    void setCommandsInEveryMode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        const QList<SetRow> rows = setRows();
        for (int i = 0; i < rows.size(); ++i) {
            for (int mode = 0; mode < 3; ++mode)
                QTest::addRow("0x%08X mode %d", rows.at(i).code, mode) << i << mode;
        }
    }

    // Runs one command in one mode, checks its signal and the length of both lists, then plays the
    // recorded answer back through Undo or Redo.
    void setCommandsInEveryMode()
    {
        QFETCH(int, index);
        QFETCH(int, mode);
        const SetRow set = setRows().at(index);
        QSignalSpy notice(m_model.get(), set.signal);
        QSignalSpy unsaved(m_model.get(), &Model::unsavedChangesNoticed);
        const int undo = m_model->undoList().size();
        const int redo = m_model->redoList().size();
        m_model->runCommands(set.make(), char(mode));
        QCOMPARE(notice.size(), 1);
        QCOMPARE(notice.at(0).at(set.argument), set.value);
        // Typed values record nothing but still change the project.
        QCOMPARE(unsaved.size(), 1);
        // Three outcomes are possible. SetExposure as a new command is not answered, so both lists
        // keep their length. Any command run as an undo adds one record to the redo list and
        // leaves the undo list alone. Otherwise, as with SetStockType run as new, the undo list
        // grows by one and the redo list is empty.
        const bool answered = set.swap || mode != Model::NewCommand;
        const bool onRedo = mode == Model::UndoCommand;
        QCOMPARE(m_model->undoList().size(), undo + (answered && !onRedo ? 1 : 0));
        QCOMPARE(m_model->redoList().size(), onRedo ? redo + 1 : (answered ? 0 : redo));
        // Without an answer there is no record of this command to play back, and an Undo here
        // would act on whatever was recorded before it.
        if (!answered)
            return;
        // The answer puts the old value back.
        BaseTask* answer = onRedo ? m_model->redoList().first() : m_model->undoList().first();
        QCOMPARE(answer->code(), set.code);
        const QVariant newValue = set.value;
        // Cleared so that entry 0 below is the signal sent by the answer, not the one from the
        // first run.
        notice.clear();
        // An answer on the redo list is reached by Redo, one on the undo list by Undo.
        m_model->runCommands(new BaseTask(onRedo ? BaseTask::Redo : BaseTask::Undo));
        QCOMPARE(notice.size(), 1);
        QVERIFY(notice.at(0).at(set.argument) != newValue);
    }

    // A start past the end is refused twice: first at one frame after the clip's own end, then at
    // 21 once the end stands at 20. Only the change of the end is recorded, so the undo list grows
    // by one over three commands.
    void startNeverAfterEnd()
    {
        SequenceItem* clip = m_model->currentItem();
        QSignalSpy start(m_model.get(), &Model::startPointChanged);
        const int undo = m_model->undoList().size();
        m_model->runCommands(new BaseTask(BaseTask::SetStartingPoint, uint32_t(clip->getEndingPoint() + 1)));
        m_model->runCommands(new BaseTask(BaseTask::SetEndingPoint, uint32_t(20)));
        m_model->runCommands(new BaseTask(BaseTask::SetStartingPoint, uint32_t(21)));
        QCOMPARE(clip->getStartingPoint(), 0u);
        QCOMPARE(clip->getEndingPoint(), 20u);
        QCOMPARE(m_model->undoList().size(), undo + 1);
        // The views are told the value that stands.
        QCOMPARE(start.size(), 2);
        QCOMPARE(start.at(1).at(1).toUInt(), 0u);
    }

    void applyPresetToThreeClips()
    {
        Preset* preset = m_store->createPreset(nullptr, m_group);
        // Set on the preset directly and not by a command, so it leaves no record among those
        // checked below.
        preset->getSettings()->setExposure(0.75f);
        const QList<SequenceItem*> clips = m_model->shotList();
        // The id "{unknown}" belongs to no clip. It is passed over without stopping the clip after
        // it, so four ids give three snapshots.
        m_model->runCommands(
            new BaseTask(BaseTask::ApplyPreset,
                         PresetApplication{preset->getId(),
                                           {idOf(clips[0]), idOf(clips[1]), "{unknown}", idOf(clips[2])}}));
        QCOMPARE(codes(m_model->undoList(), 5),
                 QList<uint32_t>({BaseTask::GroupEnd, BaseTask::RestoreSettingsSnapshot,
                                  BaseTask::RestoreSettingsSnapshot, BaseTask::RestoreSettingsSnapshot,
                                  BaseTask::GroupBegin}));
        for (const SequenceItem* clip : clips) {
            QCOMPARE(clip->getSettings()->getExposure(), 0.75f);
            QCOMPARE(clip->getPresetUUID(), preset->getId());
        }
        QSignalSpy begin(m_model.get(), &Model::longOperationBegin);
        QSignalSpy ended(m_model.get(), &Model::longOperationEnded);
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        // The three snapshots are put back as one long operation, with a single begin and a single
        // end.
        QCOMPARE(begin.size(), 1);
        QCOMPARE(ended.size(), 1);
        for (const SequenceItem* clip : clips) {
            QCOMPARE(clip->getSettings()->getExposure(), ClipSettings().getExposure());
            QVERIFY(clip->getPresetUUID().isEmpty());
        }
        m_model->runCommands(new BaseTask(BaseTask::Redo));
        for (const SequenceItem* clip : clips) {
            QCOMPARE(clip->getSettings()->getExposure(), 0.75f);
            QCOMPARE(clip->getPresetUUID(), preset->getId());
        }
    }

    void saveAsPresetAndUndo()
    {
        m_model->runCommands(new BaseTask(BaseTask::SetExposure, 0.6f));
        // Attached only after the exposure is set, so the names it holds come from saving the
        // preset.
        SignalRecorder recorder(m_model.get());
        m_model->runCommands(new BaseTask(BaseTask::SaveAsPreset, int32_t(m_group)));
        QCOMPARE(m_model->undoList().first()->code(), uint32_t(BaseTask::DeletePreset));
        // The id is copied out of the record because it is still needed after the Undo below has
        // used that record.
        const QByteArray id = *m_model->undoList().first()->payload<QByteArray>();
        const Preset* preset = m_store->getPresetForId(id);
        QVERIFY(preset);
        QCOMPARE(preset->getSettings()->getExposure(), 0.6f);
        QCOMPARE(m_model->currentItem()->getPresetUUID(), id);
        const QStringList names = recorder.names();
        // This must be checked on its own: indexOf gives -1 for a missing name, and -1 would pass
        // the order check that follows.
        QVERIFY(names.indexOf("presetNeedThumbnail") >= 0);
        QVERIFY(names.indexOf("presetNeedThumbnail") < names.indexOf("presetsListChanged"));
        const QString file = m_dir->filePath("group_a.vlpreset");
        QVERIFY(PresetFixtures::readFile(file).contains(id));
        QVERIFY(QFile::exists(m_dir->filePath("group_b.vlpreset")));

        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QVERIFY(!m_store->getPresetForId(id));
        QVERIFY(!PresetFixtures::readFile(file).contains(id));
        QCOMPARE(m_model->redoList().first()->code(), uint32_t(BaseTask::RestoreDeletedPreset));
        m_model->runCommands(new BaseTask(BaseTask::Redo));
        QVERIFY(m_store->getPresetForId(id));
        // The restored preset comes back with its old number as well as its id.
        QCOMPARE(m_store->getPresetForId(id)->getNumber(), 1);
        // Putting it back writes nothing until the next write.
        QVERIFY(!PresetFixtures::readFile(file).contains(id));
    }

    void moveAndCopyBetweenGroups()
    {
        QVector<QByteArray> ids;
        for (int i = 0; i < 3; ++i)
            ids.append(m_store->createPreset(nullptr, m_group)->getId());
        // Moves the first two of three presets, which leaves one in the source group.
        m_model->runCommands(
            new BaseTask(BaseTask::MovePresets, PresetsTransfer{m_group, m_other, ids.mid(0, 2)}));
        QCOMPARE(m_store->getPresetsFromGroup(m_other)->size(), 2);
        QCOMPARE(m_store->getPresetsFromGroup(m_group)->size(), 1);
        // On disk at once, as a crash would find it.
        QCOMPARE(presetsOnDisk(m_group), 1);
        QCOMPARE(presetsOnDisk(m_other), 2);
        const PresetsTransfer* recorded = m_model->undoList().first()->payload<PresetsTransfer>();
        QVERIFY(recorded);
        // The recorded transfer has source and target exchanged, so running it as it stands moves
        // the presets back.
        QCOMPARE(std::get<0>(*recorded), m_other);
        QCOMPARE(std::get<1>(*recorded), m_group);
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(m_store->getPresetsFromGroup(m_group)->size(), 3);
        // A group that has lost its last preset may give a null list or an empty one, and both
        // count as empty here.
        QVERIFY(!m_store->getPresetsFromGroup(m_other) || m_store->getPresetsFromGroup(m_other)->isEmpty());
        QCOMPARE(presetsOnDisk(m_group), 3);
        QCOMPARE(presetsOnDisk(m_other), 0);

        const int undo = m_model->undoList().size();
        m_model->runCommands(new BaseTask(BaseTask::CopyPresets, PresetsTransfer{m_group, m_other, ids}));
        // Three copies make five records: one DeletePreset for each copy, between GroupBegin and
        // GroupEnd.
        QCOMPARE(m_model->undoList().size(), undo + 5);
        QCOMPARE(codes(m_model->undoList(), 5),
                 QList<uint32_t>({BaseTask::GroupEnd, BaseTask::DeletePreset, BaseTask::DeletePreset,
                                  BaseTask::DeletePreset, BaseTask::GroupBegin}));
        QList<int> numbers;
        for (const Preset* copy : *m_store->getPresetsFromGroup(m_other)) {
            QVERIFY(!ids.contains(copy->getId()));
            numbers.append(copy->getNumber());
        }
        std::sort(numbers.begin(), numbers.end());
        // Copies get new ids and new numbers. The numbers run on from the three originals,
        // although the target group was empty.
        QCOMPARE(numbers, QList<int>({4, 5, 6}));
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QVERIFY(m_store->getPresetsFromGroup(m_other)->isEmpty());
        QCOMPARE(m_store->getPresetsFromGroup(m_group)->size(), 3);
    }

    // No group has the id 99. Both commands must leave the preset in its group and record nothing,
    // so that no later Undo tries to reverse a transfer that never took place.
    void moveIntoMissingGroupIsRefused()
    {
        const QByteArray id = m_store->createPreset(nullptr, m_group)->getId();
        const int undo = m_model->undoList().size();
        m_model->runCommands(new BaseTask(BaseTask::MovePresets, PresetsTransfer{m_group, 99, {id}}));
        m_model->runCommands(new BaseTask(BaseTask::CopyPresets, PresetsTransfer{m_group, 99, {id}}));
        QVERIFY(m_store->getGroup(m_group)->getPreset(QUuid(id)));
        QCOMPARE(m_model->undoList().size(), undo);
    }

    // The preset has already left the store, so the record holds the copy to be restored. When its
    // group is missing the restore fails, and the record on the redo list must still carry the
    // whole preset or it would be lost.
    void restoreIntoMissingGroupKeepsThePreset()
    {
        const QByteArray id = m_store->createPreset(nullptr, m_group)->getId();
        std::optional<PresetCopy> removed = m_store->removePreset(id);
        m_model->runCommands(
            new BaseTask(BaseTask::RestoreDeletedPreset, std::in_place_type<PresetCopy>, 99, removed->preset),
            Model::UndoCommand);
        QVERIFY(!m_store->getPresetForId(id));
        const PresetCopy* kept = m_model->redoList().first()->payload<PresetCopy>();
        QVERIFY(kept);
        QCOMPARE(kept->preset.getId(), id);
    }

    void resetAllRaisesUnsavedNotice()
    {
        QSignalSpy unsaved(m_model.get(), &Model::unsavedChangesNoticed);
        QSignalSpy reset(m_model.get(), &Model::currentSettingsReset);
        m_model->runCommands(new BaseTask(BaseTask::ResetAllSettings));
        QCOMPARE(unsaved.size(), 1);
        QCOMPARE(reset.size(), 1);
    }

    // Undoing the creation frees id 2, and the imported group takes it. The Redo still works after
    // the import, but finds 2 in use and creates its group as 3.
    void createGroupUndoImportRedo()
    {
        m_model->runCommands(new BaseTask(BaseTask::CreatePresetGroup, QStringLiteral("Fresh")));
        const int created = *m_model->undoList().first()->payload<int32_t>();
        QCOMPARE(created, 2);
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QVERIFY(!m_store->getGroup(created));
        std::unique_ptr<PresetGroup> file(PresetFixtures::newGroup(created, QStringLiteral("Imported"), 2));
        const QString path = m_dir->filePath("import.vlpresets");
        QVERIFY(PresetFixtures::writeFile(path, PresetFixtures::documentOf(file.get())));
        QSignalSpy selected(m_model.get(), &Model::newPresetGroupSelected);
        m_model->runCommands(new BaseTask(BaseTask::ImportPresetGroup, path));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), created);
        QVERIFY(QFile::exists(m_dir->filePath("imported.vlpreset")));
        m_model->runCommands(new BaseTask(BaseTask::Redo));
        QCOMPARE(m_store->getGroup(created)->getName(), QStringLiteral("Imported"));
        QCOMPARE(m_store->getGroup(created + 1)->getName(), QStringLiteral("Fresh"));

        // Capture starts here, so only the import of the missing file is counted. That import adds
        // no group: the four are Group A, Group B, Imported and Fresh.
        LogCapture log;
        m_model->runCommands(new BaseTask(BaseTask::ImportPresetGroup, m_dir->filePath("none.vlpresets")));
        QCOMPARE(log.count("There has been an error when trying to import your presets group."), 1);
        QCOMPARE(m_store->getGroups()->size(), 4);
    }

    // A group's file is named after the group, so a rename must write the new file and remove the
    // old one, and Undo must do the same in reverse. Otherwise one group would leave two files in
    // the folder.
    void renameGroupAndPreset()
    {
        m_model->runCommands(
            new BaseTask(BaseTask::RenamePresetGroup, GroupIdAndText{m_group, QStringLiteral("Warm Looks")}));
        QVERIFY(QFile::exists(m_dir->filePath("warm_looks.vlpreset")));
        QVERIFY(!QFile::exists(m_dir->filePath("group_a.vlpreset")));
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(m_store->getGroup(m_group)->getName(), QStringLiteral("Group A"));
        QVERIFY(QFile::exists(m_dir->filePath("group_a.vlpreset")));
        QVERIFY(!QFile::exists(m_dir->filePath("warm_looks.vlpreset")));

        const QByteArray id = m_store->createPreset(nullptr, m_group)->getId();
        m_model->runCommands(
            new BaseTask(BaseTask::RenamePreset, PresetIdAndName{id, QStringLiteral("Teal")}));
        QCOMPARE(m_store->getPresetForId(id)->getName(), QStringLiteral("Teal"));
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QVERIFY(m_store->getPresetForId(id)->getName().isEmpty());
    }

    void editOfClipWhosePresetIsGoneStaysUndoable()
    {
        const QByteArray id = m_store->createPreset(nullptr, m_group)->getId();
        // An empty list of clips applies the preset to the current clip.
        m_model->runCommands(new BaseTask(BaseTask::ApplyPreset, PresetApplication{id, {}}));
        m_model->runCommands(new BaseTask(BaseTask::DeletePreset, id));
        // Deleting a preset does not touch the clips that used it, so this clip now names a preset
        // that no longer exists.
        QCOMPARE(m_model->currentItem()->getPresetUUID(), id);
        // SetExposure as a new command records nothing, so the undo record checked below comes
        // from this one, which has to run while the old value still stands.
        m_model->runCommands(new BaseTask(BaseTask::ExposureAboutToChange));
        m_model->runCommands(new BaseTask(BaseTask::SetExposure, 0.9f));
        QCOMPARE(m_model->undoList().first()->code(), uint32_t(BaseTask::SetExposure));
        // Editing a setting by hand ends the clip's tie to its preset.
        QVERIFY(m_model->currentItem()->getPresetUUID().isEmpty());
        m_model->runCommands(new BaseTask(BaseTask::Undo));
        QCOMPARE(m_model->currentItem()->getSettings()->getExposure(), ClipSettings().getExposure());
    }

    void exportOfUnknownGroupReportsIt()
    {
        LogCapture log;
        m_model->runCommands(
            new BaseTask(BaseTask::ExportPresetGroup, GroupIdAndText{77, m_dir->filePath("x.vlpresets")}));
        QCOMPARE(log.count("There has been an error when trying to export your presets group."), 1);
    }

private:
    // The presets the group's file holds, or -1 when it cannot be read.
    int presetsOnDisk(int groupId) const
    {
        // The group must exist in the store, because the file name is built from its current name.
        // The file is read afresh on each call, so the result shows what was written and not what
        // the store holds in memory.
        QFile file(m_dir->path() + QLatin1Char('/') +
                   PresetFolder::groupFileName(groupId, m_store->getGroup(groupId)->getName()));
        PresetsFileReader reader;
        if (!file.open(QIODevice::ReadOnly) || !reader.read(&file) || !reader.group())
            return -1;
        // A file without a list of presets counts as 0, which keeps an empty group apart from the
        // -1 of an unreadable one.
        return reader.group()->getPresets() ? reader.group()->getPresets()->size() : 0;
    }

    ShotListClips m_clips;
    // Folder, store and model are declared in this order so that they are destroyed in reverse,
    // each before the one it depends on.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PresetsManager> m_store;
    std::unique_ptr<Model> m_model;
    int m_group = 0;
    int m_other = 0;
};

// Runs the tests under a QCoreApplication, so nothing used here may need a GUI application.
QTEST_GUILESS_MAIN(TestPresetCommands)
#include "tst_presetcommands.moc"
