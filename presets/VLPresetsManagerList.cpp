/*
 * Shows presets as top-level tree rows and turns mouse and key input on them into signals. Each
 * row keeps its id, name, check state and pressed flags as item data in column 0. A press sets a
 * pressed flag through the model and remembers the row; the release clears that flag, then asks
 * for deletion or opens the name editor. Names edited in a row leave through the delegate and
 * presetRenamedFromList, while the slots ending in FromModel change the rows, finding them by id.
 */
#include "presets/VLPresetsManagerList.h"

#include "presets/VLPresetsManagerItemDelegate.h"
#include "records/ListItemRole.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace Velora {

VLPresetsManagerList::VLPresetsManagerList(QWidget* parent)
    : QTreeWidget(parent), m_delegate(new VLPresetsManagerItemDelegate(this))
{
    // The view does not take ownership of a delegate; the parent given at construction deletes it.
    setItemDelegate(m_delegate);
    connect(m_delegate, &VLPresetsManagerItemDelegate::presetNameEdited, this,
            &VLPresetsManagerList::presetRenamedFromList);
}

QTreeWidgetItem* VLPresetsManagerList::findPresetItem(const QByteArray& uuid) const
{
    // Walks the rows in order, so the cost grows with their number. Callers must handle null for
    // an unknown id.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->data(0, PresetIdRole).toByteArray() == uuid)
            return topLevelItem(i);
    }
    return nullptr;
}

QVector<QByteArray> VLPresetsManagerList::checkedUuids() const
{
    QVector<QByteArray> ids;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = topLevelItem(i);
        // Qt::Checked is 2 and Qt::Unchecked is 0, so any non-zero state counts as checked.
        if (row->data(0, Qt::CheckStateRole).toBool())
            ids.append(row->data(0, PresetIdRole).toByteArray());
    }
    return ids;
}

void VLPresetsManagerList::setCheckStateOfSelected(int state)
{
    // Writes the state to column 0 of the selected rows and leaves the selection as it is; with
    // nothing selected it does nothing.
    for (QTreeWidgetItem* row : selectedItems())
        row->setData(0, Qt::CheckStateRole, state);
}

void VLPresetsManagerList::presetRemovedFromModel(const QByteArray& uuid)
{
    // Deleting an item also takes it out of the tree, and deleting null does nothing, so an
    // unknown id is harmless. A persistent index to the row becomes invalid, which release()
    // checks for.
    delete findPresetItem(uuid);
}

void VLPresetsManagerList::presetRenamedFromModel(const QByteArray& uuid, const QString& name)
{
    if (QTreeWidgetItem* row = findPresetItem(uuid)) {
        row->setData(0, PresetNameRole, name);
        viewport()->update();
    }
}

void VLPresetsManagerList::presetRenamedFromList(const QByteArray& uuid, const QString& name)
{
    // Only passes the name on. The row's PresetNameRole is written in presetRenamedFromModel, once
    // the change is reported back.
    emit presetNameEdited(uuid, name);
}

void VLPresetsManagerList::toggleAll(int checkState)
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setData(0, Qt::CheckStateRole, checkState);
}

void VLPresetsManagerList::release(QPersistentModelIndex& pressed, int role)
{
    // The row may have gone while it was held down; its index is then invalid and there is no flag
    // left to clear.
    if (pressed.isValid())
        model()->setData(pressed, false, role);
    pressed = QPersistentModelIndex();
}

void VLPresetsManagerList::mousePressEvent(QMouseEvent* event)
{
    // In NoSelection mode the press is dropped whole, so check boxes and both buttons do not
    // respond either.
    if (selectionMode() == QAbstractItemView::NoSelection)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    const QRect row = visualRect(index);
    if (m_delegate->deleteImageRect(row).contains(event->pos())) {
        // Lets go of a row still remembered from an earlier press, so that at most one row shows
        // its delete image as pressed.
        release(m_deletePressed, DeletePressedRole);
        m_deletePressed = index;
        model()->setData(index, true, DeletePressedRole);
    } else if (m_delegate->renameButtonRect(row).contains(event->pos())) {
        release(m_renamePressed, RenamePressedRole);
        m_renamePressed = index;
        model()->setData(index, true, RenamePressedRole);
    } else if (m_delegate->checkBoxRect(row).contains(event->pos())) {
        // Read before the selection changes. On an unselected row the selection is emptied first,
        // so setCheckStateOfSelected finds no rows and only the clicked one toggles: with A and B
        // selected, a click on C's box changes C alone.
        const bool selected = selectionModel()->isSelected(index);
        if (!selected)
            clearSelection();
        // The clicked row decides for the whole selection. If it is checked and another selected
        // row is not, both end up unchecked.
        const int state = index.data(Qt::CheckStateRole).toBool() ? Qt::Unchecked : Qt::Checked;
        model()->setData(index, state, Qt::CheckStateRole);
        setCheckStateOfSelected(state);
        // A selected row keeps the whole selection, so that its rows toggle together.
        if (selected)
            return;
    }
    // Presses on the delete image and the rename button come here too, so the tree's usual
    // selection handling still follows.
    QTreeWidget::mousePressEvent(event);
}

void VLPresetsManagerList::mouseReleaseEvent(QMouseEvent* event)
{
    // Off the rows this index is invalid, which the tests below take as a miss; the pressed flag
    // is still cleared.
    const QModelIndex index = indexAt(event->pos());
    const QRect row = visualRect(index);
    if (m_deletePressed.isValid()) {
        // The id is copied now because release() resets the index it is read from.
        const QByteArray id = m_deletePressed.data(PresetIdRole).toByteArray();
        const bool hit = index.isValid() && index == m_deletePressed &&
                         m_delegate->deleteImageRect(row).contains(event->pos());
        // The hold ends before the signal goes out, so a receiver that removes the row at once
        // leaves no delete press behind.
        release(m_deletePressed, DeletePressedRole);
        if (hit)
            emit presetSelectedForDeletion(id);
    }
    if (m_renamePressed.isValid()) {
        const bool hit = index.isValid() && index == m_renamePressed &&
                         m_delegate->renameButtonRect(row).contains(event->pos());
        release(m_renamePressed, RenamePressedRole);
        if (hit)
            edit(index);
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void VLPresetsManagerList::keyPressEvent(QKeyEvent* event)
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // An exact match: Ctrl+Shift+Z does not count as undo.
    const bool control = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        // The first selected row sets the new state for all of them, so a mixed selection becomes
        // uniform instead of each row flipping.
        if (!selected.isEmpty() && selectionMode() != QAbstractItemView::NoSelection)
            setCheckStateOfSelected(selected.first()->data(0, Qt::CheckStateRole).toBool() ? Qt::Unchecked
                                                                                           : Qt::Checked);
        break;
    case Qt::Key_F2:
        if (!selected.isEmpty()) {
            // Editing works on one row. NoUpdate makes it the current one without changing which
            // rows are selected.
            setCurrentItem(selected.first(), 0, QItemSelectionModel::NoUpdate);
            editItem(selected.first());
        }
        break;
    case Qt::Key_Z:
        if (control)
            emit undoTriggered();
        break;
    case Qt::Key_Y:
        if (control)
            emit redoTriggered();
        break;
    default:
        break;
    }
    // Nothing else reaches the tree or the dialog: arrow keys do not move the current row, and
    // Escape does not close the dialog.
    event->accept();
}

} // namespace Velora
