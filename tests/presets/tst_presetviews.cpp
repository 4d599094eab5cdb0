/*
 * Drives the preset strip, its manager dialog, the group name chooser and the file dialogs with
 * simulated mouse and keyboard input, then checks what the widgets show and what the store holds.
 * Groups are put into one shared store, the strip is opened on them, and the manager is reached
 * through the strip's button. Requests go to the Controller and results come back later as
 * signals, so checks that depend on them poll with a time limit or call sync() first. A new
 * running system is made for each test; the store outlives it and is emptied afterwards, and the
 * saved group id is removed beforehand.
 */
#include "film/FilmStockHelper.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelReadLock.h"
#include "presets/PresetGroupNameChooser.h"
#include "presets/PresetsListDialog.h"
#include "presets/PresetsManager.h"
#include "presets/VLPresetsList.h"
#include "presets/VLPresetsManagerItemDelegate.h"
#include "presets/VLPresetsManagerList.h"
#include "presets/VLPresetsWidget.h"
#include "records/ClipSettings.h"
#include "records/ListItemRole.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "records/UserSettings.h"
#include "tests/support/EventWait.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/RunningSystem.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WindowInput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Holds the id of the group the strip last showed. Tests write it before the strip is opened to
// choose the group, and read it back once the strip is gone.
const QString SelectedGroupKey = QStringLiteral("DefaultSettings/SelectedPreset");

// Reads the numbers from top to bottom as the view holds them, without sorting, so a comparison
// with a fixed list checks the order too.
QList<int> numbersOf(const QListWidget* list)
{
    QList<int> numbers;
    for (int i = 0; i < list->count(); ++i)
        numbers.append(list->item(i)->data(PresetNumberRole).toInt());
    return numbers;
}

// Takes the group ids from the entries' user data in box order. An entry without data would read
// as 0, which is also a valid group id here.
QList<int> idsOf(const QComboBox* box)
{
    QList<int> ids;
    for (int i = 0; i < box->count(); ++i)
        ids.append(box->itemData(i).toInt());
    return ids;
}

// Searches the whole tree below the parent by object name. A missing child ends the run with
// qFatal, so callers use the result without a null check; QVERIFY would not do, as it returns
// without a value.
template <typename T> T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace

// Tests share the store and otherwise build what they need through openStrip() or openManager(). A
// failed check inside such a helper returns from the helper alone: the test is marked as failed,
// but its next lines still run.
class TestPresetViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Affects locale objects made from here on, so it comes before the widgets: text made from
        // numbers then does not depend on the machine's language.
        QLocale::setDefault(QLocale::c());
        QVERIFY(TestInstallation::install());
        m_store = PresetsManager::instance();
    }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Runs before each data row as well as each plain test, so rows of one table do not see each
    // other's groups or settings.
    void init()
    {
        // An earlier test's strip may have left its group here, and the next strip would open on
        // that one instead of its default.
        UserSettings().remove(SelectedGroupKey);
        m_system = std::make_unique<RunningSystem>();
        // The model has to work on the same store the tests fill and inspect, or a request sent
        // through the Controller would not show up in the checks.
        m_system->model()->setPresetStore(m_store);
    }

    // Qt Test calls this after a failed test too, so a test that stops half-way leaves no groups
    // for the next one. The widgets go first, then the system that serves them, and the groups
    // last, when nobody is left to read them; that is why no model lock is taken here.
    void cleanup()
    {
        // The strip goes before its host window. A host that still had it as a child would delete
        // it, and the unique_ptr would then delete it a second time.
        m_strip.reset();
        m_host.reset();
        m_system.reset();
        // The ids are copied first because takeGroup changes the container they come from. A group
        // taken out belongs to the caller, hence the delete.
        const QList<int> ids = m_store->getGroups()->keys();
        for (int id : ids)
            delete m_store->takeGroup(id);
    }

    // The name comes back exactly as typed, even empty or blank, and even when the dialog is
    // rejected. Callers therefore have to look at the result code before they use the name.
    void nameChooserHandsBackWhatWasTyped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        QTest::newRow("apply empty") << "apply"
                                     << "" << int(QDialog::Accepted) << "";
        QTest::newRow("apply blanks") << "apply"
                                      << "   " << int(QDialog::Accepted) << "   ";
        QTest::newRow("apply name") << "apply"
                                    << "My Looks" << int(QDialog::Accepted) << "My Looks";
        QTest::newRow("cancel") << "cancel"
                                << "My Looks" << int(QDialog::Rejected) << "My Looks";
        QTest::newRow("escape") << "escape"
                                << "My Looks" << int(QDialog::Rejected) << "My Looks";
    }

    // exec() blocks in an event loop of its own, so the answer is arranged beforehand and runs
    // from inside that loop once the chooser is shown.
    void nameChooserHandsBackWhatWasTyped()
    {
        QFETCH(QString, answer);
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QString, name);
        PresetGroupNameChooser chooser(nullptr, Qt::FramelessWindowHint);
        QCOMPARE(chooser.objectName(), QStringLiteral("Velora__PresetGroupNameChooser"));
        QCOMPARE(chooser.size(), QSize(350, 162));
        answerWhenShown<PresetGroupNameChooser>([answer, typed](PresetGroupNameChooser* shown) {
            shown->nameEdit()->setText(typed);
            if (answer == "escape") {
                // The key goes to the line edit, where the focus is while typing, and has to reach
                // the dialog from there to reject it.
                QTest::keyClick(shown->nameEdit(), Qt::Key_Escape);
                return;
            }
            auto* button = child<QPushButton>(shown, answer == "apply" ? "applyButton" : "cancelButton");
            WindowMouse(button).click(button->rect().center());
        });
        QCOMPARE(chooser.exec(), result);
        QCOMPARE(chooser.name(), name);
    }

    void stripShowsTheSavedGroupOrTheFirst_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<int>("shown");
        // With no saved id the strip is expected on group 1, although group 0 stands first in the
        // box.
        QTest::newRow("nothing saved") << QVariant() << 1;
        QTest::newRow("saved group") << QVariant(3u) << 3;
        // Id 5 is not among the groups 0, 1 and 3, so the strip falls back to the first one, 0.
        QTest::newRow("deleted group") << QVariant(5u) << 0;
    }

    // Group N gets N + 1 presets, so the number of tiles tells which group is shown: 1 tile for
    // group 0, 2 for group 1 and 4 for group 3.
    void stripShowsTheSavedGroupOrTheFirst()
    {
        QFETCH(QVariant, saved);
        QFETCH(int, shown);
        // Inserted in an order a hash would not keep.
        for (int id : {3, 0, 1})
            m_store->insertGroup(PresetFixtures::newGroup(id, QStringLiteral("Group %1").arg(id), id + 1));
        // An invalid variant stands for "nothing saved": the key is then left out altogether
        // instead of being written with an empty value.
        if (saved.isValid())
            UserSettings().setValue(SelectedGroupKey, saved);
        openStrip();
        QComboBox* box = m_strip->groupBox();
        // The box is sorted by id, whatever the order of insertion: 3, 0, 1 becomes 0, 1, 3.
        QCOMPARE(idsOf(box), QList<int>({0, 1, 3}));
        QCOMPARE(m_strip->currentGroupId(), shown);
        QVERIFY2(waitFor([&] { return m_strip->presetsList()->count() == shown + 1; }, ModelAnswerMs),
                 waited("m_strip->presetsList()->count() == shown + 1", ModelAnswerMs));

        // The group shown is kept for the next run.
        box->setCurrentIndex(box->findData(3));
        // The strip is destroyed before the setting is read, so the check sees what a next run
        // would find.
        m_strip.reset();
        QCOMPARE(UserSettings().value(SelectedGroupKey).toInt(), 3);
    }

    void stripWithoutGroupsKeepsZero()
    {
        // openStrip() waits for the Controller's answer about the groups, so the box is empty
        // because there are none, not because the answer is still on its way.
        openStrip();
        QCOMPARE(m_strip->groupBox()->count(), 0);
        m_strip.reset();
        QCOMPARE(UserSettings().value(SelectedGroupKey).toInt(), 0);
    }

    // The numbers 2, 10 and 9 tell a numeric order from a textual one: as text, 10 would come
    // before 2.
    void tilesStandInNumberOrderAndEveryClickApplies()
    {
        auto* group = new PresetGroup(1, QStringLiteral("Looks"));
        for (int number : {2, 10, 9})
            group->addPreset(PresetFixtures::newPreset(QString(), number, float(number)));
        // The store takes the group over and cleanup() deletes it, but the pointer stays good for
        // the rest of the test.
        m_store->insertGroup(group);
        // Which preset comes first here is left open, so the tile is later looked up by id and not
        // by position.
        const QByteArray pictured = group->getPresets()->values().first()->getId();
        const QImage red = solid(Qt::red);
        m_store->setNewThumbnailForId(&red, pictured, false);
        ShotListClips clips;
        m_system->addCurrentClip(clips);
        openStrip();
        VLPresetsList* list = m_strip->presetsList();
        QVERIFY2(waitFor([&] { return list->count() == 3; }, ModelAnswerMs),
                 waited("list->count() == 3", ModelAnswerMs));
        QCOMPARE(numbersOf(list), QList<int>({2, 9, 10}));
        // The tile shows the thumbnail the store holds for it.
        const QListWidgetItem* redTile = nullptr;
        for (int i = 0; i < list->count(); ++i)
            redTile = list->item(i)->data(PresetIdRole).toByteArray() == pictured ? list->item(i) : redTile;
        QVERIFY(redTile);
        // A point well inside the thumbnail. The picture is one flat colour, so the exact pixel
        // does not matter and scaling does not change it.
        const QPoint inThumbnail = list->visualItemRect(redTile).topLeft() + QPoint(60, 30);
        QCOMPARE(list->viewport()->grab().toImage().pixelColor(inThumbnail), QColor(Qt::red));

        // The viewer frame adds the selected clips; here the one clip.
        QByteArray clip;
        {
            // The lock covers just the copying of the id. It is released before the clicks, so it
            // does not stand in the way when the Controller applies the preset.
            const ModelReadLock lock(m_system->controller());
            clip = m_system->model()->shotList().first()->getUuid().toByteArray();
        }
        // The strip's signal carries the preset alone, so this connection adds the clip and passes
        // both on to the Controller.
        connect(m_strip.get(), &VLPresetsWidget::newPresetToBeApplied, m_system->controller(),
                [this, clip](const QByteArray& preset) {
                    m_system->controller()->newPresetAppliedFromUI(preset, {clip});
                });
        // Connected before the first click, so that no refresh is missed.
        QSignalSpy applied(m_system->controller(), &Controller::sequenceItemShouldRefreshPreset);
        const QListWidgetItem* tile = list->item(1);
        const QPoint at = list->visualItemRect(tile).center();
        WindowMouse(list->viewport()).click(at);
        QVERIFY(tile->isSelected());
        // The tile is already selected now. A strip that acted on selection changes would stay
        // silent here, and the count below would stop at 1.
        WindowMouse(list->viewport()).click(at);
        QVERIFY2(waitFor([&] { return applied.size() == 2; }, ModelAnswerMs),
                 waited("applied.size() == 2", ModelAnswerMs));
        for (const QList<QVariant>& arguments : qAsConst(applied)) {
            QCOMPARE(arguments.at(0).toByteArray(), tile->data(PresetIdRole).toByteArray());
            QCOMPARE(arguments.at(1).toByteArray(), clip);
        }

        // A press beside the tiles clears the selection.
        WindowMouse(list->viewport()).click(QPoint(list->visualItemRect(list->item(2)).right() + 40, at.y()));
        QVERIFY(list->selectedItems().isEmpty());
    }

    // Every value a manager row carries, each distinct, read back through the view under the
    // role it belongs to: a value filed under another role shows as that role's row.
    void rowsCarryEverySetting_data()
    {
        // Expected values for the preset built in the test below. Levels are shown as percent and
        // lift, gamma and gain as percent away from 1, cut towards zero: 0.375 gives 37, gamma
        // 1.1875 gives 18 and gain 0.71875 gives -28, where rounding down would give -29. The
        // fractions are exact in binary, so no float error can tip a result.
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        // The row shows the name that belongs to the stock code, not the code. The check for an
        // empty name makes sure the lookup found something to compare with.
        const QString stock = FilmStockHelper::instance()->stockNameForCode(QStringLiteral("2383"));
        QVERIFY(!stock.isEmpty());
        const struct
        {
            const char* name;
            int role;
            QVariant value;
        } rows[] = {
            {"DisplayRole", Qt::DisplayRole, 52},
            {"PresetNumberRole", PresetNumberRole, 52},
            {"PresetNameRole", PresetNameRole, QStringLiteral("Every role")},
            {"StockNameRole", StockNameRole, stock},
            {"StockAmountRole", StockAmountRole, 41},
            {"CurveAmountRole", CurveAmountRole, 63},
            {"GrainAmountRole", GrainAmountRole, 29},
            {"GrainScaleRole", GrainScaleRole, QStringLiteral("16mm")},
            {"SaturationRole", SaturationRole, 1.4375f},
            {"LevelsBlackRole", LevelsBlackRole, 12},
            {"LevelsMidRole", LevelsMidRole, 37},
            {"LevelsWhiteRole", LevelsWhiteRole, 87},
            {"LowWheelRadiusRole", LowWheelRadiusRole, 0.15625},
            {"LowWheelThetaRole", LowWheelThetaRole, 1.5},
            {"MidWheelRadiusRole", MidWheelRadiusRole, 0.3125},
            {"MidWheelThetaRole", MidWheelThetaRole, 2.5},
            {"HighWheelRadiusRole", HighWheelRadiusRole, 0.46875},
            {"HighWheelThetaRole", HighWheelThetaRole, 3.5},
            {"LiftRole", LiftRole, 6},
            {"GammaRole", GammaRole, 18},
            {"GainRole", GainRole, -28},
            {"DeletePressedRole", DeletePressedRole, false},
            {"RenamePressedRole", RenamePressedRole, false},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.role << row.value;
    }

    // Sets the inputs whose displayed forms the table lists. A change to a value here needs the
    // matching change in the table, with the conversion worked out again.
    void rowsCarryEverySetting()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        auto* group = new PresetGroup(1, QStringLiteral("Roles"));
        Preset* preset = PresetFixtures::newPreset(QStringLiteral("Every role"), 52, 0.0f);
        ClipSettings* settings = preset->getSettings();
        settings->setStockName(QStringLiteral("2383"));
        settings->setStockLUTAmount(41);
        settings->setStockCurveAmount(63);
        settings->setGrainAmount(29);
        settings->setGrainScaleName(QStringLiteral("16mm"));
        settings->setSaturation(1.4375f);
        // 0.125, 0.375 and 0.875 become 12, 37 and 87. Their percentages all end in .5, so
        // rounding up would be noticed.
        settings->setHistogramSliderData(HistogramSliderData{0.125f, 0.375f, 0.875f});
        settings->setLow(ColorWheelData{0.15625, 1.5});
        settings->setMid(ColorWheelData{0.3125, 2.5});
        settings->setHigh(ColorWheelData{0.46875, 3.5});
        settings->setLift(1.0625f);
        settings->setGamma(1.1875f);
        settings->setGain(0.71875f);
        group->addPreset(preset);
        openManager(group);
        const QAbstractItemModel* rows = m_dialog->presetsList()->model();
        // Asked through the model, the way a view or delegate gets it, not from the tree item
        // directly.
        const QVariant shown = rows->index(0, 0).data(role);
        // Compared as variants so that one check serves numbers, text and flags. The message gives
        // the row's tag and both values, which a bare QVERIFY would not.
        QVERIFY2(shown == value, qPrintable(QStringLiteral("%1 holds %2, not %3")
                                                .arg(QString::fromLatin1(QTest::currentDataTag()),
                                                     shown.toString(), value.toString())));
    }

    // Check marks and selection are separate states. A click on the box of a selected row sets the
    // whole selection, while a click on a box outside it first makes that row the selection.
    void checkBoxesFollowTheSelection()
    {
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 4));
        VLPresetsManagerList* list = m_dialog->presetsList();
        // Ctrl-clicks on the name area add rows to the selection without touching their check
        // boxes.
        for (int row : {0, 1, 2})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, nameArea(row));
        QCOMPARE(list->selectedItems().size(), 3);

        // Row 1 is neither the first nor the last of the selected rows 0 to 2, yet all three
        // become checked and stay selected.
        clickCheckBox(1);
        QCOMPARE(list->selectedItems().size(), 3);
        QCOMPARE(list->checkedUuids(), idsOfRows({0, 1, 2}));
        // Another row of the same selection clears the three marks again, so it does not matter
        // which box of the selection is clicked.
        clickCheckBox(0);
        QCOMPARE(list->checkedUuids(), QVector<QByteArray>());

        // A row outside the selection is toggled alone and becomes the selection.
        clickCheckBox(3);
        QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>({list->topLevelItem(3)}));
        QCOMPARE(list->checkedUuids(), idsOfRows({3}));

        // Arrow keys do not move the current row.
        QTreeWidgetItem* current = list->currentItem();
        // Row 3 is the last one, so Down has nowhere to go in any case; an Up key that was obeyed
        // would lead to row 2.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentItem(), current);

        // Space toggles the selection like its first row; the header box sets every row.
        QTest::keyClick(list, Qt::Key_Space);
        // Row 3 is selected and checked at this point, so Space takes away the one mark there is.
        // The header box below therefore starts from no marks and sets all four.
        QCOMPARE(list->checkedUuids(), QVector<QByteArray>());
        child<QCheckBox>(m_dialog, "selectionInverser")->click();
        QCOMPARE(list->checkedUuids(), idsOfRows({0, 1, 2, 3}));
    }

    // Three cases in a row: the release lands on another row, the pressed row vanishes before the
    // release, and a full click. The first two must send no deletion.
    void deleteNeedsPressAndReleaseOnTheSameRow()
    {
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 3));
        VLPresetsManagerList* list = m_dialog->presetsList();
        QSignalSpy deleted(list, &VLPresetsManagerList::presetSelectedForDeletion);
        WindowMouse mouse(list->viewport());
        QTreeWidgetItem* first = list->topLevelItem(0);
        // The pressed state is kept on the row under DeletePressedRole. It has to be cleared by a
        // release elsewhere too, or the image would go on looking pressed.
        mouse.press(deleteArea(0));
        QVERIFY(first->data(0, DeletePressedRole).toBool());
        mouse.move(deleteArea(1));
        mouse.release(deleteArea(1));
        QVERIFY(!first->data(0, DeletePressedRole).toBool());
        QCOMPARE(deleted.size(), 0);

        // A row the Controller removes while its image is held down is forgotten safely.
        const QByteArray gone = first->data(0, PresetIdRole).toByteArray();
        mouse.press(deleteArea(0));
        // The row leaves the list while the button is down. The pointer named first must not be
        // used after this; later steps fetch their rows from the list again.
        m_system->controller()->presetDeletedFromUI(gone);
        QVERIFY2(waitFor([&] { return list->topLevelItemCount() == 2; }, ModelAnswerMs),
                 waited("list->topLevelItemCount() == 2", ModelAnswerMs));
        // The rows have moved up, so this spot now belongs to the row that was second. A list that
        // remembered just the position would delete that preset.
        mouse.release(deleteArea(0));
        QCOMPARE(deleted.size(), 0);
        // Brings the list back to three rows, which the counts below rely on.
        m_system->controller()->undoTriggered();
        QVERIFY2(waitFor([&] { return list->topLevelItemCount() == 3; }, ModelAnswerMs),
                 waited("list->topLevelItemCount() == 3", ModelAnswerMs));

        const QByteArray second = list->topLevelItem(1)->data(0, PresetIdRole).toByteArray();
        mouse.click(deleteArea(1));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toByteArray(), second);
        QVERIFY2(waitFor([&] { return list->topLevelItemCount() == 2; }, ModelAnswerMs),
                 waited("list->topLevelItemCount() == 2", ModelAnswerMs));
        // The strip behind the dialog shows the same group and has to lose the tile as well, not
        // just the dialog's list.
        QVERIFY2(waitFor([&] { return m_strip->presetsList()->count() == 2; }, ModelAnswerMs),
                 waited("m_strip->presetsList()->count() == 2", ModelAnswerMs));
        QVERIFY(!list->findPresetItem(second));

        // Escape in the list is the list's: the dialog stays. Undoing the deletion once the
        // dialog is closed puts the tile back without opening the dialog again.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(m_dialog->isVisible());
        m_dialog->close();
        QVERIFY(!m_dialog->isVisible());
        m_system->controller()->undoTriggered();
        QVERIFY2(waitFor([&] { return m_strip->presetsList()->count() == 3; }, ModelAnswerMs),
                 waited("m_strip->presetsList()->count() == 3", ModelAnswerMs));
        // Lets the remaining notifications of the undo arrive. Without it the check could pass
        // before something had the chance to open the dialog again.
        sync();
        QVERIFY(!m_dialog->isVisible());
    }

    // Renames the preset to Dusk and Dawn in the editor and to Noon through the Controller, then
    // walks back and forth. Each rename has to be one undo step: Noon, Dawn, Dusk, then Dawn again
    // by redo.
    void renameStartsFromTheNumberAndUndoesOnce()
    {
        auto* group = new PresetGroup(1, QStringLiteral("Looks"));
        group->addPreset(PresetFixtures::newPreset(QString(), 7, 1.0f));
        openManager(group);
        VLPresetsManagerList* list = m_dialog->presetsList();
        QTreeWidgetItem* row = list->topLevelItem(0);
        WindowMouse(list->viewport()).click(nameArea(0));
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit* editor = openEditor();
        QVERIFY(editor);
        // The preset has no name, so the editor offers one made from its number, 7.
        QCOMPARE(editor->text(), QStringLiteral("Preset #7"));
        QCOMPARE(editor->maxLength(), 30);
        editor->setText(QStringLiteral("Dusk"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY2(
            waitFor([&] { return row->data(0, PresetNameRole).toString() == QStringLiteral("Dusk"); },
                    ModelAnswerMs),
            waited("row->data(0, PresetNameRole).toString() == QStringLiteral(\"Dusk\")", ModelAnswerMs));

        // The RENAME button opens the same editor.
        WindowMouse(list->viewport()).click(list->rowDelegate()->renameButtonRect(rowRect(0)).center());
        // The assignment inside the condition is meant: polling goes on while openEditor() returns
        // null, and the editor found is kept for the lines below.
        QVERIFY2(waitFor([&] { return (editor = openEditor()); }, ModelAnswerMs),
                 waited("(editor = openEditor())", ModelAnswerMs));
        QCOMPARE(editor->text(), QStringLiteral("Dusk"));
        editor->setText(QStringLiteral("Dawn"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY2(
            waitFor([&] { return row->data(0, PresetNameRole).toString() == QStringLiteral("Dawn"); },
                    ModelAnswerMs),
            waited("row->data(0, PresetNameRole).toString() == QStringLiteral(\"Dawn\")", ModelAnswerMs));
        // The strip gets the new name by its own notification, so it is waited for separately from
        // the dialog's row.
        QVERIFY2(waitFor(
                     [&] {
                         return m_strip->presetsList()->item(0)->data(PresetNameRole).toString() ==
                                QStringLiteral("Dawn");
                     },
                     ModelAnswerMs),
                 waited("m_strip->presetsList()->item(0)->data(PresetNameRole).toString() == "
                        "QStringLiteral(\"Dawn\")",
                        ModelAnswerMs));

        // This rename does not come from the dialog, yet the row has to follow it, and it becomes
        // the newest undo step.
        m_system->controller()->presetNameEditedFromUI(row->data(0, PresetIdRole).toByteArray(), "Noon");
        QVERIFY2(
            waitFor([&] { return row->data(0, PresetNameRole).toString() == QStringLiteral("Noon"); },
                    ModelAnswerMs),
            waited("row->data(0, PresetNameRole).toString() == QStringLiteral(\"Noon\")", ModelAnswerMs));

        // With the dialog active the shortcut answers, otherwise the list: one step either way.
        list->setFocus();
        QApplication::setActiveWindow(m_dialog);
        QVERIFY2(waitFor([&] { return m_dialog->isActiveWindow(); }, ModelAnswerMs),
                 waited("m_dialog->isActiveWindow()", ModelAnswerMs));
        // Checks the name twice. If one key press set off both the shortcut and the list, the
        // first undo would pass through Dawn and end at Dusk; sync() lets such a second step
        // arrive before the second look.
        const auto stepTo = [&](Qt::Key key, const QString& name) {
            QTest::keyClick(list, key, Qt::ControlModifier);
            QVERIFY2(waitFor([&] { return row->data(0, PresetNameRole).toString() == name; }, ModelAnswerMs),
                     waited("row->data(0, PresetNameRole).toString() == name", ModelAnswerMs));
            sync();
            QCOMPARE(row->data(0, PresetNameRole).toString(), name);
        };
        // Two spies for the two ways an undo can start. Their sum has to grow by one per key
        // press, whichever of them answers.
        QSignalSpy shortcut(child<QAction>(m_dialog, "actionUndo"), &QAction::triggered);
        QSignalSpy listKey(list, &VLPresetsManagerList::undoTriggered);
        stepTo(Qt::Key_Z, QStringLiteral("Dawn"));
        QCOMPARE(shortcut.size() + listKey.size(), 1);
        // Without an active window the dialog's shortcut does not fire, so the key has to be
        // handled by the list itself.
        QApplication::setActiveWindow(nullptr);
        stepTo(Qt::Key_Z, QStringLiteral("Dusk"));
        QCOMPARE(shortcut.size() + listKey.size(), 2);
        // Both spies watch undo, so redo is judged by the name alone.
        stepTo(Qt::Key_Y, QStringLiteral("Dawn"));
    }

    // The operation is the index in the operation box: 0 moves and 1 copies.
    void goSendsNothingWithoutCheckedRowsOrTarget_data()
    {
        QTest::addColumn<bool>("secondGroup");
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("operation");
        QTest::newRow("move, nothing checked") << true << false << 0;
        QTest::newRow("copy, nothing checked") << true << false << 1;
        QTest::newRow("move, one group only") << false << true << 0;
        QTest::newRow("copy, one group only") << false << true << 1;
    }

    void goSendsNothingWithoutCheckedRowsOrTarget()
    {
        QFETCH(bool, secondGroup);
        QFETCH(bool, check);
        QFETCH(int, operation);
        // Has to be in the store before the manager opens, so that the target box can offer it.
        if (secondGroup)
            m_store->insertGroup(PresetFixtures::newGroup(2, QStringLiteral("Other"), 1));
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 2));
        // The group being shown is not offered as its own target, which leaves one entry with a
        // second group and none without.
        QCOMPARE(child<QComboBox>(m_dialog, "operationRecipiantComboBox")->count(), secondGroup ? 1 : 0);
        if (check)
            clickCheckBox(0);
        child<QComboBox>(m_dialog, "operationComboBox")->setCurrentIndex(operation);
        QSignalSpy moved(m_dialog, &PresetsListDialog::needToMovePresets);
        QSignalSpy copied(m_dialog, &PresetsListDialog::needToCopyPresets);
        clickButton("executeButton");
        QCOMPARE(moved.size() + copied.size(), 0);
        // The spies cover what the dialog sends; this also gives a wrongly queued request time to
        // change the store before the presets are counted.
        sync();
        QCOMPARE(presetCount(1), 2);
    }

    // Rows 0 and 2 are moved and row 1 stays, so the test can tell the checked presets from the
    // kept one. Group 2 goes from 1 preset to 3, back to 1 by undo, to 2 by the copy and to 1
    // again.
    void moveAndCopyBetweenGroupsWithUndo()
    {
        m_store->insertGroup(PresetFixtures::newGroup(2, QStringLiteral("Other"), 1));
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 3));
        VLPresetsManagerList* list = m_dialog->presetsList();
        auto* target = child<QComboBox>(m_dialog, "operationRecipiantComboBox");
        QCOMPARE(idsOf(target), QList<int>({2}));
        const QByteArray kept = list->topLevelItem(1)->data(0, PresetIdRole).toByteArray();
        clickCheckBox(0);
        clickCheckBox(2);
        clickButton("executeButton");
        QVERIFY2(waitFor([&] { return list->topLevelItemCount() == 1; }, ModelAnswerMs),
                 waited("list->topLevelItemCount() == 1", ModelAnswerMs));
        QCOMPARE(list->topLevelItem(0)->data(0, PresetIdRole).toByteArray(), kept);
        QCOMPARE(presetCount(2), 3);
        QVERIFY2(waitFor([&] { return m_strip->presetsList()->count() == 1; }, ModelAnswerMs),
                 waited("m_strip->presetsList()->count() == 1", ModelAnswerMs));

        // A single undo has to bring both presets back, as they were moved together.
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(waitFor([&] { return list->topLevelItemCount() == 3; }, ModelAnswerMs),
                 waited("list->topLevelItemCount() == 3", ModelAnswerMs));
        QCOMPARE(presetCount(2), 1);

        // A copy keeps the rows and gives the other group a preset of its own.
        clickCheckBox(1);
        child<QComboBox>(m_dialog, "operationComboBox")->setCurrentIndex(1);
        clickButton("executeButton");
        // A copy leaves the dialog's rows as they are, so there is no change in the view to wait
        // for.
        sync();
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(presetCount(2), 2);
        {
            // The presets are read directly from the store here, so the lock is held for the whole
            // comparison.
            const ModelReadLock lock(m_system->controller());
            const Preset* original = m_store->getPresetForId(kept);
            int copies = 0;
            // A copy has the name of its original but an id of its own. An equal id would mean
            // that the same preset was put into both groups.
            for (const Preset* preset : *m_store->getPresetsFromGroup(2))
                copies += preset->getName() == original->getName() && preset->getId() != kept ? 1 : 0;
            QCOMPARE(copies, 1);
        }
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        sync();
        QCOMPARE(presetCount(2), 1);
        QCOMPARE(presetCount(1), 3);
    }

    void groupsAreCreatedAndRenamedThroughTheChooser()
    {
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 1));
        auto* groups = child<QComboBox>(m_dialog, "groupsComboBox");
        // Arranged before the button is clicked, since the chooser is answered while the click is
        // still being handled.
        answerWhenShown<PresetGroupNameChooser>([](PresetGroupNameChooser* chooser) {
            QVERIFY(chooser->name().isEmpty());
            chooser->nameEdit()->setText(QStringLiteral("Night"));
            auto* apply = child<QPushButton>(chooser, "applyButton");
            WindowMouse(apply).click(apply->rect().center());
        });
        clickButton("newGroupButton");
        // The new group takes the smallest free id, 0, and stands first in both boxes.
        QVERIFY2(waitFor(
                     [&] {
                         return idsOf(groups) == QList<int>({0, 1});
                     },
                     ModelAnswerMs),
                 waited("idsOf(groups) == QList<int>({0, 1})", ModelAnswerMs));
        QCOMPARE(groups->itemText(0), QStringLiteral("Night"));
        QCOMPARE(idsOf(m_strip->groupBox()), QList<int>({0, 1}));
        // Creating a group does not switch to it: the dialog stays on group 1, although that entry
        // has moved from index 0 to 1.
        QCOMPARE(m_dialog->currentGroupId(), 1);

        // Filled while the chooser is open, and compared as soon as the click returns. A rename
        // starts from the current name, whereas a new group starts from an empty one.
        QString offered;
        answerWhenShown<PresetGroupNameChooser>([&offered](PresetGroupNameChooser* chooser) {
            offered = chooser->name();
            chooser->nameEdit()->setText(QStringLiteral("Day"));
            auto* apply = child<QPushButton>(chooser, "applyButton");
            WindowMouse(apply).click(apply->rect().center());
        });
        clickButton("renameButton");
        QCOMPARE(offered, QStringLiteral("Looks"));
        QVERIFY2(waitFor([&] { return groups->currentText() == QStringLiteral("Day"); }, ModelAnswerMs),
                 waited("groups->currentText() == QStringLiteral(\"Day\")", ModelAnswerMs));
        QCOMPARE(m_strip->groupBox()->itemText(1), QStringLiteral("Day"));
    }

    void groupsAreExportedAndImportedThroughTheFileDialogs()
    {
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 3));
        const QString path = TestEnvironment::scratchFolder(QStringLiteral("exported")) + "/looks.vlpresets";
        // A file left by an earlier run would satisfy the wait below before this export had
        // written anything.
        QFile::remove(path);
        answerWithPath(path);
        clickButton("exportButton");
        QVERIFY2(waitFor([&] { return QFile::exists(path); }, ModelAnswerMs),
                 waited("QFile::exists(path)", ModelAnswerMs));
        // The file exists as soon as it is created, perhaps before its contents are complete. This
        // waits for the export request to finish before the same file is imported.
        sync();

        auto* groups = child<QComboBox>(m_dialog, "groupsComboBox");
        answerWithPath(path);
        clickButton("importButton");
        // The imported group is a new one, and the dialog turns to it.
        QVERIFY2(waitFor([&] { return groups->count() == 2; }, ModelAnswerMs),
                 waited("groups->count() == 2", ModelAnswerMs));
        // The import is expected under id 2, next after group 1, whereas a group made with the
        // new-group button takes the free id 0.
        QVERIFY2(waitFor([&] { return m_dialog->currentGroupId() == 2; }, ModelAnswerMs),
                 waited("m_dialog->currentGroupId() == 2", ModelAnswerMs));
        // Both groups now have the same name, so it is the id checked above that tells the
        // imported one from the original.
        QCOMPARE(groups->currentText(), QStringLiteral("Looks"));
        QVERIFY2(waitFor([&] { return m_dialog->presetsList()->topLevelItemCount() == 3; }, ModelAnswerMs),
                 waited("m_dialog->presetsList()->topLevelItemCount() == 3", ModelAnswerMs));
        QCOMPARE(presetCount(2), 3);
    }

    void exportAddsTheSuffixToANameWithout_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("typedInFolder");
        QTest::newRow("name in the dialog's folder") << QStringLiteral("bare") << true;
        QTest::newRow("whole path") << QStringLiteral("bare whole") << false;
        // The dot belongs to the folder. Looking for a suffix in the whole path would find one
        // here and leave the file name without its own.
        QTest::newRow("whole path, dotted folder") << QStringLiteral("bare.dotted") << false;
    }
    void exportAddsTheSuffixToANameWithout()
    {
        QFETCH(QString, folder);
        QFETCH(bool, typedInFolder);
        openManager(PresetFixtures::newGroup(1, QStringLiteral("Looks"), 2));
        const QString dir = TestEnvironment::scratchFolder(folder);
        QFile::remove(dir + "/looks.vlpresets");
        answerWhenShown<QFileDialog>([dir, typedInFolder](QFileDialog* dialog) {
            if (typedInFolder)
                dialog->setDirectory(dir);
            child<QLineEdit>(dialog, "fileNameEdit")->setText(typedInFolder ? "looks" : dir + "/looks");
            // accept() is protected in QFileDialog but is a slot, so it can be called by name
            // through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        clickButton("exportButton");
        QVERIFY2(waitFor([&] { return QFile::exists(dir + "/looks.vlpresets"); }, ModelAnswerMs),
                 waited("QFile::exists(dir + \"/looks.vlpresets\")", ModelAnswerMs));
        // The suffix has to be added before the file is written, so no second file may stand under
        // the bare name.
        QVERIFY(!QFile::exists(dir + "/looks"));
        sync();
    }

    // Sets a preset with settings beside one without, to show that missing settings give empty
    // roles and not zeros. Lift 1.2 is shown as 20 and black level 0.05 as 5.
    void rowsCarryTheSettings()
    {
        auto* group = new PresetGroup(1, QStringLiteral("Looks"));
        Preset* preset = PresetFixtures::newPreset(QStringLiteral("Warm"), 4, 1.0f);
        ClipSettings* settings = preset->getSettings();
        settings->setSaturation(1.0f);
        settings->setLift(1.2f);
        settings->setHistogramSliderData({0.05f, 0.5f, 0.9f});
        group->addPreset(preset);
        group->addPreset(new Preset);
        m_store->insertGroup(group);
        const QImage green = solid(Qt::green);
        m_store->setNewThumbnailForId(&green, preset->getId(), false);
        openManager(group);
        VLPresetsManagerList* list = m_dialog->presetsList();
        // Rows are ordered by preset number, so the default preset stands before number 4 although
        // it was added after it.
        QTreeWidgetItem* bare = list->topLevelItem(0);
        QTreeWidgetItem* full = list->topLevelItem(1);
        QCOMPARE(full->data(0, PresetNameRole).toString(), QStringLiteral("Warm"));
        QCOMPARE(full->data(0, LiftRole).toInt(), 20);
        QCOMPARE(full->data(0, LevelsBlackRole).toInt(), 5);
        QCOMPARE(full->data(0, SaturationRole).toFloat(), 1.0f);
        QCOMPARE(full->data(0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!bare->data(0, StockNameRole).isValid());
        QVERIFY(!bare->data(0, LiftRole).isValid());
        // A preset without settings can still be renamed.
        QVERIFY(bare->flags() & Qt::ItemIsEditable);
        // The thumbnail stands at the fixed left edge, vertically centred in the row.
        const QRect row = list->visualItemRect(full);
        const QImage painted = list->viewport()->grab().toImage();
        // The same offset is sampled in both rows: green here and not green in the bare row shows
        // that the colour comes from the thumbnail and not from the row's background.
        QCOMPARE(painted.pixelColor(48 + 77, row.top() + 49), QColor(Qt::green));
        QVERIFY(painted.pixelColor(48 + 77, list->visualItemRect(bare).top() + 49) != QColor(Qt::green));
    }

private:
    // Every pixel has the same colour, so a sample can be compared exactly after the picture has
    // been scaled.
    static QImage solid(QColor color)
    {
        QImage image(512, 256, QImage::Format_RGBA8888);
        image.fill(color);
        return image;
    }

    // Builds the strip in a host window and returns once the Controller has answered with the
    // groups. The store and the saved group id have to be set up before the call.
    void openStrip()
    {
        m_host = std::make_unique<QWidget>();
        m_strip = std::make_unique<VLPresetsWidget>();
        QVERIFY(showInWindow(*m_host, m_strip.get(), QSize(1000, 160), QPoint(0, 0)));
        m_strip->resize(960, 108);
        m_strip->setController(m_system->controller());
        // The spy exists before the request is sent, so an early answer is not missed. The signal
        // is emitted by hand to start the request.
        QSignalSpy groups(m_system->controller(), &Controller::presetsGroupShouldRefresh);
        emit m_strip->needPresetGroupsList();
        QVERIFY(groups.wait(ModelAnswerMs));
        // Borrowed from the strip, so it is good for as long as that strip lives and is set again
        // with each new one.
        m_dialog = m_strip->managerDialog();
    }

    // Shows the group in the strip and opens the manager on it with the MANAGE button.
    void openManager(PresetGroup* group)
    {
        const int id = group->getId();
        {
            const ModelReadLock lock(m_system->controller());
            // Some tests insert the group themselves, to give it a thumbnail first; it must not be
            // inserted a second time.
            if (m_store->getGroup(id) != group)
                m_store->insertGroup(group);
        }
        // Written before the strip is made, since that is how the strip learns which group to open
        // on.
        UserSettings().setValue(SelectedGroupKey, id);
        openStrip();
        QCOMPARE(m_strip->currentGroupId(), id);
        QVERIFY2(waitFor([&] { return m_strip->presetsList()->count() == presetCount(id); }, ModelAnswerMs),
                 waited("m_strip->presetsList()->count() == presetCount(id)", ModelAnswerMs));
        QPushButton* manage = m_strip->manageButton();
        WindowMouse(manage).click(manage->rect().center());
        QVERIFY2(waitFor([&] { return m_dialog->isVisible(); }, ModelAnswerMs),
                 waited("m_dialog->isVisible()", ModelAnswerMs));
        // Mouse positions and painted pixels are meaningful once the window is really on the
        // screen, not just marked visible.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        QCOMPARE(m_dialog->currentGroupId(), id);
        QVERIFY2(waitFor([&] { return m_dialog->presetsList()->topLevelItemCount() == presetCount(id); },
                         ModelAnswerMs),
                 waited("m_dialog->presetsList()->topLevelItemCount() == presetCount(id)", ModelAnswerMs));
    }

    // Waits until everything queued before has run and its notifications are in: only this
    // request answers with the render list.
    void sync()
    {
        bool done = false;
        // With this object as context, the lambda runs in the test's own thread, so the flag needs
        // no protection.
        const QMetaObject::Connection answer =
            connect(m_system->controller(), &Controller::rendererShouldStartRendering, this,
                    [&done](QList<const SequenceItem*>* items) {
                        // The list itself is handed to the receiver, but its items are not, so
                        // just the list is deleted.
                        delete items;
                        done = true;
                    });
        m_system->controller()->rendererNeedSequenceItemsFromUuids(new QList<QByteArray>);
        QVERIFY2(waitFor([&] { return done; }, ModelAnswerMs), waited("done", ModelAnswerMs));
        // The lambda refers to a local variable, so it must not be called after this function has
        // returned.
        disconnect(answer);
    }

    // A group that is not in the store counts as 0. The lock spans the lookup and the size, so the
    // container cannot change in between, and it is taken anew for each poll of a waiting caller.
    int presetCount(int groupId) const
    {
        const ModelReadLock lock(m_system->controller());
        const PresetsByUuid* presets = m_store->getPresetsFromGroup(groupId);
        return presets ? presets->size() : 0;
    }

    // The name editor that is open; closed ones linger until their deferred deletion.
    QLineEdit* openEditor() const
    {
        // Item views create their editors as children of the viewport, not of the list itself.
        for (QLineEdit* editor : m_dialog->presetsList()->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    // In viewport coordinates and computed at each call, so it follows rows that have moved after
    // a deletion or an undo.
    QRect rowRect(int row) const
    {
        VLPresetsManagerList* list = m_dialog->presetsList();
        return list->visualItemRect(list->topLevelItem(row));
    }
    // A spot beside the check box and the buttons, so a click here selects the row and does
    // nothing else.
    QPoint nameArea(int row) const { return rowRect(row).topLeft() + QPoint(260, 20); }
    QPoint deleteArea(int row) const
    {
        // Asked from the delegate that paints the row, so a change of its layout does not break
        // the clicks.
        return m_dialog->presetsList()->rowDelegate()->deleteImageRect(rowRect(row)).center();
    }
    void clickCheckBox(int row)
    {
        const QRect box = m_dialog->presetsList()->rowDelegate()->checkBoxRect(rowRect(row));
        WindowMouse(m_dialog->presetsList()->viewport()).click(box.center());
    }
    // The result follows the order of the given rows. Callers list them from top to bottom, as the
    // ids of the checked rows are expected in that order.
    QVector<QByteArray> idsOfRows(const QList<int>& rows) const
    {
        QVector<QByteArray> ids;
        for (int row : rows)
            ids.append(m_dialog->presetsList()->topLevelItem(row)->data(0, PresetIdRole).toByteArray());
        return ids;
    }
    void clickButton(const char* name)
    {
        auto* button = child<QPushButton>(m_dialog, name);
        WindowMouse(button).click(button->rect().center());
    }
    // Has to be called before the click that opens the dialog. The path is captured by value
    // because the answer runs later.
    static void answerWithPath(const QString& path)
    {
        answerWhenShown<QFileDialog>([path](QFileDialog* dialog) {
            // Set, not typed: typing opens the name completer, whose popup races the accept.
            child<QLineEdit>(dialog, "fileNameEdit")->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

    // The shared instance, not owned here; it stays in use from one test to the next.
    PresetsManager* m_store = nullptr;
    std::unique_ptr<RunningSystem> m_system;
    std::unique_ptr<QWidget> m_host;
    std::unique_ptr<VLPresetsWidget> m_strip;
    PresetsListDialog* m_dialog = nullptr;
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestPresetViews)
#include "tst_presetviews.moc"
