/*
 * Lets the user pick a preset group and apply one of its presets. A change in the combo box asks
 * the Controller for that group's presets, and presetsListReady rebuilds the tiles from a hash it
 * is handed. Groups arrive the same way through presetGroupsListsReady, whose first run also
 * restores the group saved by the destructor. Model data is read under a ModelReadLock and copied
 * into the widgets, so tiles and combo entries hold no pointers to it. setController has to come
 * first, as it makes these connections and supplies the lock's controller.
 */
#include "presets/VLPresetsWidget.h"

#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetGroupBox.h"
#include "presets/PresetViewLinks.h"
#include "presets/PresetsListDialog.h"
#include "presets/VLPresetItemDelegate.h"
#include "records/ListItemRole.h"
#include "records/Preset.h"
#include "records/UserSettings.h"
#include "records/WidgetImages.h"

#include "ui_VLPresetsWidget.h"

#include <QPainter>
#include <QStyleOption>
#include <QtDebug>

namespace Velora {

namespace {

// The destructor writes this key and the first fill of the combo box reads it, so both must agree
// on its meaning: a group id, not a combo box index.
const QString SelectedGroupKey = QStringLiteral("DefaultSettings/SelectedPreset");

} // namespace

VLPresetsWidget::VLPresetsWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::VLPresetsWidget>())
{
    registerWidgetImages();
    m_ui->setupUi(this);
    m_ui->presetsList->setItemDelegate(new VLPresetItemDelegate(this));
    m_ui->presetsList->setSortingEnabled(true);
    // The dialog is a child of this widget and is deleted with it.
    m_dialog = new PresetsListDialog(this, Qt::FramelessWindowHint);
    m_dialog->setModal(true);

    // This signal also fires when code changes the index, so clearing and refilling the box runs
    // presetsGroupChanged as well.
    connect(m_ui->presetGroupComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VLPresetsWidget::presetsGroupChanged);
    connect(m_ui->presetsList, &QListWidget::itemClicked, this, &VLPresetsWidget::newPresetSelected);
    // Connected to pressed, so the dialog opens as the button goes down, not on its release.
    connect(m_ui->managePresetsButton, &QPushButton::pressed, this, &VLPresetsWidget::managePresetsPressed);
}

VLPresetsWidget::~VLPresetsWidget()
{
    // The child widgets still exist while this body runs, so the combo box can be read. With no
    // current group the value saved is 0.
    UserSettings().setValue(SelectedGroupKey, m_ui->presetGroupComboBox->currentData().toInt());
}

void VLPresetsWidget::setController(Controller* controller)
{
    // Meant to be called once: these connections are not unique, so a second call with the same
    // controller would deliver each request and answer twice.
    m_controller = controller;
    m_dialog->setController(controller);
    connect(this, &VLPresetsWidget::needPresetGroupsList, controller, &Controller::presetGroupsNeeded);
    connect(this, &VLPresetsWidget::needPresetsListFromGroup, controller,
            &Controller::presetsListNeededForGroup);
    connect(this, &VLPresetsWidget::needPresetsListFromGroupForWidget, controller,
            &Controller::presetsListNeededForGroupByWidget);
    connect(controller, &Controller::presetsGroupShouldRefresh, this,
            &VLPresetsWidget::presetGroupsListsReady);
    connect(controller, &Controller::presetsListShouldRefreshForWidget, this,
            &VLPresetsWidget::presetsListReady);
    PresetViewLinks::follow(controller, this, this);
}

QComboBox* VLPresetsWidget::groupBox() const
{
    return m_ui->presetGroupComboBox;
}

QPushButton* VLPresetsWidget::manageButton() const
{
    return m_ui->managePresetsButton;
}

VLPresetsList* VLPresetsWidget::presetsList() const
{
    return m_ui->presetsList;
}

int VLPresetsWidget::currentGroupId() const
{
    // Without a current entry the data is an invalid QVariant, which converts to 0.
    return m_ui->presetGroupComboBox->currentData().toInt();
}

void VLPresetsWidget::presetGroupCreatedFromModel(const PresetGroup* group)
{
    if (group)
        PresetGroupBox::insertGroup(m_ui->presetGroupComboBox, group->getId(), group->getName());
}

void VLPresetsWidget::presetGroupRemovedFromModel(int id)
{
    PresetGroupBox::removeGroup(m_ui->presetGroupComboBox, id);
}

void VLPresetsWidget::presetGroupRenamedFromModel(int id, const QString& name)
{
    PresetGroupBox::renameGroup(m_ui->presetGroupComboBox, id, name);
}

void VLPresetsWidget::presetGroupsListsReady(const QHash<int, PresetGroup*>* groups)
{
    QList<std::pair<int, QString>> entries;
    if (groups) {
        // The lock ends with this block, once ids and names are copied. Filling the box below can
        // send a request to the Controller, which then happens without this lock held.
        ModelReadLock lock(m_controller);
        entries = PresetGroupBox::entriesOf(*groups);
    }
    QComboBox* box = m_ui->presetGroupComboBox;
    // Clearing moves the index to -1; presetsGroupChanged finds no id there and asks for nothing.
    box->clear();
    PresetGroupBox::addGroups(box, entries);
    if (!m_firstFill) {
        // Later fills go to the first group, not back to the one shown before.
        box->setCurrentIndex(0);
        return;
    }
    // Without a saved value group 1 is looked for; if the id is not in the box, the first group is
    // taken.
    const int saved = int(UserSettings().value(SelectedGroupKey, 1u).toUInt());
    const int index = PresetGroupBox::indexOfId(box, saved);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (box->count() > 0)
        box->setCurrentIndex(0);
    // Cleared even when the list was empty, so the saved group is looked up once per widget.
    m_firstFill = false;
}

void VLPresetsWidget::presetsListReady(const QHash<QUuid, Preset*>* presets)
{
    VLPresetsList* list = m_ui->presetsList;
    list->clear();
    if (!presets)
        return;
    // Held to the end of the method, because the loop reads the presets through their pointers.
    ModelReadLock lock(m_controller);
    for (const Preset* preset : *presets) {
        if (!preset)
            continue;
        auto* tile = new QListWidgetItem;
        // List items sort by their display data, so the number puts the tiles in order although
        // the hash has none. It is set before addItem because a sorted list places the tile on
        // insertion.
        tile->setData(Qt::DisplayRole, preset->getNumber());
        tile->setData(PresetNumberRole, preset->getNumber());
        tile->setData(PresetNameRole, preset->getName());
        tile->setData(PresetIdRole, preset->getId());
        // The list owns the tile from here on and deletes it in clear().
        list->addItem(tile);
    }
}

void VLPresetsWidget::updateCurrentGroup()
{
    // Asks again for the group already shown; the combo box would not signal that, as its index
    // does not change.
    emit needPresetsListFromGroupForWidget(currentGroupId());
}

void VLPresetsWidget::presetsGroupChanged(int index)
{
    bool ok = false;
    // Fails for index -1 or an entry without a numeric id, which keeps the clearing of the box
    // from sending a request.
    const int id = m_ui->presetGroupComboBox->itemData(index).toInt(&ok);
    if (!ok)
        return;
    emit needPresetsListFromGroup(id);
    qDebug() << "New presets group selected with id:" << id;
}

void VLPresetsWidget::newPresetSelected(QListWidgetItem* item)
{
    qDebug() << "New presets selected:" << item->text();
    // The preset is named by the id stored in its tile, so the tile's position and number play no
    // part.
    emit newPresetToBeApplied(item->data(PresetIdRole).toByteArray());
}

void VLPresetsWidget::presetRemovedFromModel(const QByteArray& uuid)
{
    m_ui->presetsList->removePresetItem(uuid);
}

void VLPresetsWidget::presetRenamedFromModel(const QByteArray& uuid, const QString& name)
{
    m_ui->presetsList->renamePresetItem(uuid, name);
}

void VLPresetsWidget::managePresetsPressed()
{
    // The dialog has to know the group before openForGroup shows it.
    m_dialog->setCurrentGroupId(currentGroupId());
    m_dialog->openForGroup();
}

void VLPresetsWidget::paintEvent(QPaintEvent*)
{
    // A QWidget subclass does not draw a style sheet background by itself; painting PE_Widget with
    // its own option makes the style do it.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace Velora
