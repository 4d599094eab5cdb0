/*
 * Lists the presets of one group and lets the user make, rename, import and export groups and move
 * or copy checked presets between them. The dialog changes no preset itself: its handlers emit
 * signals that setController connects to the Controller, and the Controller's notices come back to
 * slots that refill the boxes and the rows. m_currentGroup ties them together, as the group whose
 * rows are asked for and the one the target box leaves out. setController must run before
 * openForGroup, whose requests bring the answer that shows the dialog.
 */
#include "presets/PresetsListDialog.h"

#include "film/FilmStockHelper.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetGroupBox.h"
#include "presets/PresetGroupNameChooser.h"
#include "presets/PresetViewLinks.h"
#include "presets/VLPresetsManagerList.h"
#include "records/ListItemRole.h"
#include "records/Preset.h"
#include "records/WidgetImages.h"

#include "ui_PresetsListDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QtDebug>

namespace Velora {

namespace {

const QString PresetFileFilter = QStringLiteral("Velora Presets (*.vlpresets)");
const QString PresetFileSuffix = QStringLiteral("vlpresets");

// Cuts toward zero and does not round: 0.129 gives 12, and -0.129 gives -12.
int truncatedPercent(float value)
{
    return int(value * 100.0f);
}

// For factors whose neutral value is 1: 1.25 gives 25, 1.0 gives 0 and 0.5 gives -50. Fractions
// are cut toward zero.
int offsetPercent(float value)
{
    return int((double(value) - 1.0) * 100.0);
}

// Copies what the row needs out of the preset and keeps no pointer to it, so the row may outlive
// both the preset and the model lock. The caller owns the row until it adds it to a list.
QTreeWidgetItem* newRow(const Preset& preset)
{
    auto* row = new QTreeWidgetItem;
    // Stored as a number, not as text, so that sorting the list by this column puts 2 before 10.
    row->setData(0, Qt::DisplayRole, preset.getNumber());
    row->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    row->setData(0, PresetNumberRole, preset.getNumber());
    row->setData(0, PresetIdRole, preset.getId());
    row->setData(0, PresetNameRole, preset.getName());
    row->setData(0, DeletePressedRole, false);
    row->setData(0, RenamePressedRole, false);
    // Checked only through the list's own hit areas; the default check handling would toggle twice.
    row->setFlags((row->flags() | Qt::ItemIsEditable) & ~Qt::ItemIsUserCheckable);
    const ClipSettings* settings = preset.getSettings();
    // Such a row is still listed with its number, id and name; only the roles below stay unset.
    if (!settings)
        return row;
    row->setData(0, StockNameRole, FilmStockHelper::instance()->stockNameForCode(settings->getStockName()));
    row->setData(0, StockAmountRole, settings->getStockLUTAmount());
    row->setData(0, CurveAmountRole, settings->getStockCurveAmount());
    row->setData(0, GrainAmountRole, settings->getGrainAmount());
    row->setData(0, GrainScaleRole, settings->getGrainScaleName());
    row->setData(0, SaturationRole, settings->getSaturation());
    const HistogramSliderData& levels = settings->getHistogramSliderData();
    row->setData(0, LevelsBlackRole, truncatedPercent(levels.black));
    row->setData(0, LevelsMidRole, truncatedPercent(levels.mid));
    row->setData(0, LevelsWhiteRole, truncatedPercent(levels.white));
    row->setData(0, LowWheelRadiusRole, settings->getLow().radius);
    row->setData(0, LowWheelThetaRole, settings->getLow().theta);
    row->setData(0, MidWheelRadiusRole, settings->getMid().radius);
    row->setData(0, MidWheelThetaRole, settings->getMid().theta);
    row->setData(0, HighWheelRadiusRole, settings->getHigh().radius);
    row->setData(0, HighWheelThetaRole, settings->getHigh().theta);
    row->setData(0, LiftRole, offsetPercent(settings->getLift()));
    row->setData(0, GammaRole, offsetPercent(settings->getGamma()));
    row->setData(0, GainRole, offsetPercent(settings->getGain()));
    return row;
}

} // namespace

PresetsListDialog::PresetsListDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::PresetsListDialog>())
{
    registerWidgetImages();
    m_ui->setupUi(this);
    // Return presses DONE and nothing else: a button that gets the default by being first in the
    // focus chain would open the group dialog on a Return meant for the list.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    m_ui->closeButton->setDefault(true);
}

// The widgets are deleted by the QWidget base, when m_ui is already gone. A rowsRemoved or
// modelReset sent then would run updateExecuteButton on it, so the connections are cut first.
PresetsListDialog::~PresetsListDialog()
{
    // The lists empty their models as they go, after this dialog's members.
    for (const QAbstractItemModel* model :
         {m_ui->operationRecipiantComboBox->model(), m_ui->presetsList->model()})
        disconnect(model, nullptr, this, nullptr);
}

VLPresetsManagerList* PresetsListDialog::presetsList() const
{
    return m_ui->presetsList;
}

// To be called once, with a controller that is not null: a second call would make each connection
// again and run its handler twice. The controller is also kept for the model locks taken while
// groups and presets are read.
void PresetsListDialog::setController(Controller* controller)
{
    m_controller = controller;
    VLPresetsManagerList* list = m_ui->presetsList;
    connect(this, &PresetsListDialog::needPresetGroupsList, controller,
            &Controller::presetGroupsNeededByDialog);
    connect(this, &PresetsListDialog::needPresetsListFromGroup, controller,
            &Controller::presetsListNeededForGroupByDialog);
    connect(this, &PresetsListDialog::groupCreated, controller, &Controller::newPresetGroupFromUI);
    connect(this, &PresetsListDialog::groupRenamed, controller, &Controller::presetGroupRenamedFromUI);
    connect(this, &PresetsListDialog::exportPresetGroup, controller, &Controller::exportPresetGroupFromUI);
    connect(this, &PresetsListDialog::importPresetGroup, controller, &Controller::importPresetGroupFromUI);
    connect(list, &VLPresetsManagerList::presetSelectedForDeletion, controller,
            &Controller::presetDeletedFromUI);
    connect(list, &VLPresetsManagerList::presetNameEdited, controller, &Controller::presetNameEditedFromUI);
    connect(m_ui->actionUndo, &QAction::triggered, controller, &Controller::undoTriggered);
    connect(list, &VLPresetsManagerList::undoTriggered, controller, &Controller::undoTriggered);
    connect(m_ui->actionRedo, &QAction::triggered, controller, &Controller::redoTriggered);
    connect(list, &VLPresetsManagerList::redoTriggered, controller, &Controller::redoTriggered);
    connect(this, &PresetsListDialog::needToMovePresets, controller, &Controller::presetsMovedFromUI);
    connect(this, &PresetsListDialog::needToCopyPresets, controller, &Controller::presetsCopiedFromUI);
    connect(controller, &Controller::presetsGroupShouldRefreshForDialog, this,
            &PresetsListDialog::presetGroupsListsReady);
    connect(controller, &Controller::presetsListShouldRefreshForDialog, this,
            &PresetsListDialog::presetsListReadyAndShow);
    // The plain refresh notice leads to presetsListReady, which fills the rows without showing
    // anything; only the answer meant for this dialog, connected above, can open it.
    PresetViewLinks::follow(controller, this, list);
    connect(controller, &Controller::presetGroupSelectionShouldChange, this,
            &PresetsListDialog::presetGroupSelectedFromModel);

    // This signal also comes when code changes the index. Slots that refill the box therefore
    // block it, while those that want the rows to follow the box let it through.
    connect(m_ui->groupsComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PresetsListDialog::groupIndexChanged);
    connect(m_ui->selectionInverser, &QCheckBox::stateChanged, list, &VLPresetsManagerList::toggleAll);
    connect(m_ui->newGroupButton, &QPushButton::clicked, this, &PresetsListDialog::newGroupPressed);
    connect(m_ui->importButton, &QPushButton::clicked, this, &PresetsListDialog::importGroupPressed);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &PresetsListDialog::exportGroupPressed);
    connect(m_ui->renameButton, &QPushButton::clicked, this, &PresetsListDialog::renameGroupPressed);
    connect(m_ui->executeButton, &QPushButton::clicked, this, &PresetsListDialog::executeOperation);
    // Whether GO can be pressed depends on entries in the target box and on checked rows. Both are
    // seen through the models: entries and rows that come or go, and check marks as changed data.
    for (const QAbstractItemModel* model :
         {m_ui->operationRecipiantComboBox->model(), m_ui->presetsList->model()}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PresetsListDialog::updateExecuteButton);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PresetsListDialog::updateExecuteButton);
        connect(model, &QAbstractItemModel::modelReset, this, &PresetsListDialog::updateExecuteButton);
        connect(model, &QAbstractItemModel::dataChanged, this, &PresetsListDialog::updateExecuteButton);
    }
    // Sets the first state by hand, since the models may not change before the dialog is used.
    updateExecuteButton();
}

void PresetsListDialog::openForGroup()
{
    {
        const QSignalBlocker blocker(m_ui->groupsComboBox);
        m_ui->groupsComboBox->clear();
    }
    m_ui->operationRecipiantComboBox->clear();
    m_ui->presetsList->clear();
    m_ui->presetsList->reset();
    m_ui->selectionInverser->setChecked(false);
    // Set before the requests go out, because a directly connected answer arrives within the emit
    // and must find it set.
    m_showPending = true;
    // The groups come first: if the current group is gone, their answer chooses another one, and a
    // request sent after that asks for the right rows.
    emit needPresetGroupsList();
    emit needPresetsListFromGroup(m_currentGroup);
}

void PresetsListDialog::presetGroupsListsReady(const QHash<int, PresetGroup*>* groups)
{
    QList<std::pair<int, QString>> entries;
    if (groups) {
        // Ids and names are copied under the lock, which is released before the boxes are filled,
        // so the widget work runs without it.
        ModelReadLock lock(m_controller);
        entries = PresetGroupBox::entriesOf(*groups);
    }
    // With no groups to show, the boxes and the current group stay as they are.
    if (entries.isEmpty())
        return;
    QComboBox* box = m_ui->groupsComboBox;
    bool relist = false;
    {
        const QSignalBlocker blocker(box);
        box->clear();
        PresetGroupBox::addGroups(box, entries);
        // Say the current group is 5 and the box now holds 1 and 2, in that order: the index is
        // -1, group 1 becomes the current one, and its rows are asked for at the end.
        int index = PresetGroupBox::indexOfId(box, m_currentGroup);
        // A current group that is gone falls back to the first one, so that the rows, the groups
        // box and GO's source agree.
        if (index < 0) {
            index = 0;
            m_currentGroup = PresetGroupBox::idAt(box, 0);
            relist = true;
        }
        box->setCurrentIndex(index);
    }
    // Comes after the current group is settled, since that decides which entry is left out.
    refillTargetBox();
    if (relist)
        emit needPresetsListFromGroup(m_currentGroup);
}

void PresetsListDialog::presetsListReadyAndShow(const QHash<QUuid, Preset*>* presets)
{
    presetsListReady(presets);
    // The first answer after openForGroup uses the flag up; later ones, such as after a change of
    // group, only refill the rows.
    if (m_showPending) {
        m_showPending = false;
        show();
    }
}

// Replaces all rows. A null hash leaves the list empty, and null presets in it are passed over.
void PresetsListDialog::presetsListReady(const QHash<QUuid, Preset*>* presets)
{
    VLPresetsManagerList* list = m_ui->presetsList;
    list->clear();
    list->reset();
    if (!presets)
        return;
    // Held until the rows are made and sorted, because newRow reads the presets and their settings
    // directly.
    ModelReadLock lock(m_controller);
    for (const Preset* preset : *presets) {
        if (!preset)
            continue;
        list->addTopLevelItem(newRow(*preset));
        qDebug() << preset->getId();
    }
    list->sortItems(0, Qt::AscendingOrder);
}

void PresetsListDialog::groupIndexChanged(int index)
{
    bool ok = false;
    // Index -1, which an emptied box reports, has no data, so it stops here and the current group
    // is kept.
    const int id = m_ui->groupsComboBox->itemData(index).toInt(&ok);
    if (!ok)
        return;
    m_currentGroup = id;
    emit needPresetsListFromGroup(m_currentGroup);
    // New rows start unchecked, so the box that toggles them all has to start unchecked with them.
    m_ui->selectionInverser->setChecked(false);
    refillTargetBox();
}

// Offers each listed group but the current one: with groups 1, 2 and 3 and 2 current, the target
// box gets 1 and 3. It reads the groups box and m_currentGroup, so both must be up to date before
// the call.
void PresetsListDialog::refillTargetBox()
{
    QComboBox* target = m_ui->operationRecipiantComboBox;
    const QComboBox* groups = m_ui->groupsComboBox;
    target->clear();
    for (int i = 0; i < groups->count(); ++i) {
        const int id = PresetGroupBox::idAt(groups, i);
        if (id >= 0 && id != m_currentGroup)
            PresetGroupBox::insertGroup(target, id, groups->itemText(i));
    }
}

// Waits for the user's answer. The name is written only when it is accepted, so callers must not
// use it after false.
bool PresetsListDialog::askGroupName(const QString& current, QString* name)
{
    PresetGroupNameChooser chooser(nullptr, Qt::FramelessWindowHint);
    chooser.nameEdit()->setText(current);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    *name = chooser.name();
    return true;
}

void PresetsListDialog::newGroupPressed()
{
    QString name;
    if (askGroupName(QString(), &name))
        emit groupCreated(name);
}

void PresetsListDialog::renameGroupPressed()
{
    // An id below 0 stands for no group, here and in the other handlers.
    const int id = PresetGroupBox::currentId(m_ui->groupsComboBox);
    QString name;
    if (id >= 0 && askGroupName(m_ui->groupsComboBox->currentText(), &name))
        emit groupRenamed(id, name);
}

void PresetsListDialog::importGroupPressed()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select preset file to import"),
                                                      QDir::homePath(), PresetFileFilter);
    if (!path.isEmpty())
        emit importPresetGroup(path);
}

void PresetsListDialog::exportGroupPressed()
{
    // Taken before the file dialog opens, so the group exported is the one that was current when
    // the button was pressed, even if the box changes meanwhile.
    const int id = PresetGroupBox::currentId(m_ui->groupsComboBox);
    QFileDialog dialog(this, tr("Export Preset Group As"), QDir::homePath(), PresetFileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still gets the one the import dialog lists. The dialog
    // adds it before it asks about overwriting, but not to a typed path with a dot in a folder name.
    dialog.setDefaultSuffix(PresetFileSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString path = dialog.selectedFiles().value(0);
    // A path such as /my.presets/warm has no suffix in its file name and becomes
    // /my.presets/warm.vlpresets; warm.xml keeps the suffix it has.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + PresetFileSuffix;
    if (!path.isEmpty() && id >= 0)
        emit exportPresetGroup(id, path);
}

void PresetsListDialog::executeOperation()
{
    const QVector<QByteArray> checked = m_ui->presetsList->checkedUuids();
    const int source = PresetGroupBox::currentId(m_ui->groupsComboBox);
    const int target = PresetGroupBox::currentId(m_ui->operationRecipiantComboBox);
    // Presets moved to a group that is not there would be taken out and never put back.
    if (checked.isEmpty() || target < 0 || target == source ||
        PresetGroupBox::indexOfId(m_ui->groupsComboBox, target) < 0)
        return;
    const PresetsTransfer transfer(source, target, checked);
    // The first entry of the operation box means move and any other means copy, so the order of
    // its entries matters.
    if (m_ui->operationComboBox->currentIndex() == 0)
        emit needToMovePresets(transfer);
    else
        emit needToCopyPresets(transfer);
}

// Needs both a target group and a checked preset. A missing group is named first in the tool tip,
// since checking presets would not help without one.
void PresetsListDialog::updateExecuteButton()
{
    const bool target = m_ui->operationRecipiantComboBox->count() > 0;
    const bool checked = !m_ui->presetsList->checkedUuids().isEmpty();
    m_ui->executeButton->setEnabled(target && checked);
    m_ui->executeButton->setToolTip(
        !target    ? tr("There is no other group to move or copy presets to: make one with NEW GROUP.")
        : !checked ? tr("Check the presets to move or copy.")
                   : QString());
}

void PresetsListDialog::presetGroupCreatedFromModel(const PresetGroup* group)
{
    if (!group)
        return;
    qDebug() << "Group created from Model using id" << group->getId() << "and name" << group->getName();
    QComboBox* box = m_ui->groupsComboBox;
    // The first entry put into an empty box becomes current and would trigger a new listing. With
    // the signals blocked, the insertion stays silent, and the last line selects the current group
    // again in case its index has shifted.
    const QSignalBlocker blocker(box);
    PresetGroupBox::insertGroup(box, group->getId(), group->getName());
    if (group->getId() != m_currentGroup)
        PresetGroupBox::insertGroup(m_ui->operationRecipiantComboBox, group->getId(), group->getName());
    box->setCurrentIndex(PresetGroupBox::indexOfId(box, m_currentGroup));
}

void PresetsListDialog::presetGroupRemovedFromModel(int id)
{
    qDebug() << "Group removed from Model using id" << id;
    // The target box goes first, with the signals left on: if the removed group was the current
    // one, the groups box moves to another entry, and groupIndexChanged adopts that group, asks
    // for its rows and refills the target box.
    PresetGroupBox::removeGroup(m_ui->operationRecipiantComboBox, id);
    PresetGroupBox::removeGroup(m_ui->groupsComboBox, id);
}

void PresetsListDialog::presetGroupRenamedFromModel(int id, const QString& name)
{
    PresetGroupBox::renameGroup(m_ui->groupsComboBox, id, name);
    PresetGroupBox::renameGroup(m_ui->operationRecipiantComboBox, id, name);
}

// A group that is not in the box is ignored. Otherwise the change of index runs groupIndexChanged,
// which lists the group's presets; choosing the entry that is already current sends nothing.
void PresetsListDialog::presetGroupSelectedFromModel(int id)
{
    const int index = PresetGroupBox::indexOfId(m_ui->groupsComboBox, id);
    if (index >= 0)
        m_ui->groupsComboBox->setCurrentIndex(index);
}

void PresetsListDialog::updateCurrentGroup()
{
    // Only asks again: the rows change when the answer arrives.
    emit needPresetsListFromGroup(m_currentGroup);
}

void PresetsListDialog::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be Ctrl alone, so Ctrl+Shift+Z goes on to QDialog. Undo and redo run
    // through the actions, which setController connects to the Controller.
    if (event->modifiers() == Qt::ControlModifier) {
        if (event->key() == Qt::Key_Z) {
            m_ui->actionUndo->trigger();
            return;
        }
        if (event->key() == Qt::Key_Y) {
            m_ui->actionRedo->trigger();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace Velora
