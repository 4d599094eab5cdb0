/*
 * Keeps one row of tiles in step with the shot list and reports plain clicks as requests to play a
 * clip. Tiles hold copies of a clip's ids, names and trim frames rather than a pointer to it, and
 * later updates find their tile by the clip's id. A click only emits shotSelectedForPlayback; the
 * selection for the current clip is set when currentItemChangedFromModel is called. Key events are
 * used just to track Shift and Control, which turn a click into a change of selection without
 * playback.
 */
#include "ui/VLSequenceWidget.h"

#include "media/MetadataManager.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "ui/VLSequenceItemDelegate.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QUuid>

namespace Velora {

VLSequenceWidget::VLSequenceWidget(QWidget* parent) : QListWidget(parent)
{
    // The grading page's form sets these too; a strip made alone looks the same.
    setFixedHeight(96);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    // A clip's file read again brings another thumbnail.
    MetadataManager::instance()->addView(this);
    setWrapping(false);
    // Icon mode by default wraps its items and lets them be moved. The wrapping, flow and movement
    // set explicitly above stay in force and keep the tiles in a single fixed row.
    setViewMode(QListView::IconMode);
    setSelectionRectVisible(true);
    // The view does not take ownership of a delegate; the parent given here is what frees it.
    setItemDelegate(new VLSequenceItemDelegate(this));
    connect(this, &QListWidget::itemClicked, this, &VLSequenceWidget::newItemSelected);
    setUniformItemSizes(true);
}

// Adds or removes the tile of one clip. The clip's id is read in both cases, so a deleted clip
// must still be alive during this call. A clip without an asset gets no tile, and position is
// ignored for a removal.
void VLSequenceWidget::shotListChanged(SequenceItem* item, bool toDelete, int position)
{
    if (!item)
        return;
    const QByteArray id = item->getUuid().toByteArray();
    if (toDelete) {
        // Goes backwards because taking a tile shifts those after it. takeItem also gives up
        // ownership, so the tile has to be deleted here.
        for (int i = count() - 1; i >= 0; --i) {
            if (this->item(i)->data(SequenceItemIdRole).toByteArray() == id)
                delete takeItem(i);
        }
        return;
    }
    const AssetMetadata* asset = item->getAsset();
    if (!asset)
        return;
    auto* tile = new QListWidgetItem;
    tile->setData(SourcePathRole, asset->path);
    tile->setData(ModifiedTextRole, asset->modified);
    tile->setData(AssetIdRole, asset->id);
    tile->setData(SequenceItemIdRole, id);
    tile->setData(StartingPointRole, item->getStartingPoint());
    tile->setData(EndingPointRole, item->getEndingPoint());
    tile->setData(PresetIdRole, item->getPresetUUID());
    tile->setText(asset->name);
    tile->setToolTip(asset->name);
    // A clip put back by an undo returns to its old place, as in the shot list.
    if (position < 0 || position > count())
        position = count();
    insertItem(position, tile);
}

void VLSequenceWidget::fullReset()
{
    for (int i = count() - 1; i >= 0; --i)
        delete takeItem(i);
    reset();
}

// Returns the first tile with this id, or null. Ids are compared byte by byte, so they must have
// the form that QUuid::toByteArray() gives, braces included.
QListWidgetItem* VLSequenceWidget::tileFor(const QByteArray& sequenceItemId) const
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(SequenceItemIdRole).toByteArray() == sequenceItemId)
            return item(i);
    }
    return nullptr;
}

void VLSequenceWidget::currentItemChangedFromModel(SequenceItem* item)
{
    if (!item)
        return;
    QListWidgetItem* tile = tileFor(item->getUuid().toByteArray());
    if (!tile)
        return;
    // Only the current clip stays selected; the click that led here already chose it.
    setCurrentItem(tile, QItemSelectionModel::ClearAndSelect);
    scrollToItem(tile, QAbstractItemView::EnsureVisible);
}

void VLSequenceWidget::newItemSelected(QListWidgetItem* tile)
{
    // Clicks with a modifier only change the selection. The flags come from key events that
    // reached this strip; the application's modifier state also covers keys pressed while another
    // widget had the focus.
    if (!tile || m_shiftHeld || m_controlHeld || QApplication::keyboardModifiers() != Qt::NoModifier)
        return;
    emit shotSelectedForPlayback(tile->data(SequenceItemIdRole).toByteArray());
}

// Stores one value in the clip's tile for the delegate to read at the next paint. A null or
// unknown clip changes nothing.
void VLSequenceWidget::setTileData(const QUuid* clip, int role, const QVariant& value)
{
    if (!clip)
        return;
    if (QListWidgetItem* tile = tileFor(clip->toByteArray())) {
        tile->setData(role, value);
        viewport()->update();
    }
}

void VLSequenceWidget::changeCurrentStartingPoint(const QUuid* clip, uint frame)
{
    setTileData(clip, StartingPointRole, frame);
}

void VLSequenceWidget::changeCurrentEndingPoint(const QUuid* clip, uint frame)
{
    setTileData(clip, EndingPointRole, frame);
}

void VLSequenceWidget::sequenceItemNeedPresetRefresh(const QByteArray& presetUUID,
                                                     const QByteArray& sequenceItemUUID)
{
    if (QListWidgetItem* tile = tileFor(sequenceItemUUID)) {
        tile->setData(PresetIdRole, presetUUID);
        viewport()->update();
    }
}

// Returns clip ids in the order selectedItems() gives, which Qt does not promise to be the order
// on the strip. Without a selection the list is empty.
QList<QByteArray> VLSequenceWidget::getSelectionList() const
{
    qDebug() << "SequenceItems selection:";
    QList<QByteArray> ids;
    const QList<QListWidgetItem*> selected = selectedItems();
    for (const QListWidgetItem* tile : selected) {
        qDebug() << tile->text();
        ids.append(tile->data(SequenceItemIdRole).toByteArray());
    }
    return ids;
}

bool VLSequenceWidget::isShift(const QKeyEvent* event)
{
    // key() catches Shift itself going down or up, modifiers() another key used with it. The
    // modifiers are compared as a whole, so a letter typed with both Shift and Control down
    // matches neither this test nor isControl.
    return event->key() == Qt::Key_Shift || event->modifiers() == Qt::ShiftModifier;
}

bool VLSequenceWidget::isControl(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Control || event->modifiers() == Qt::ControlModifier;
}

// Every key stops here: the strip has no keyboard navigation.
void VLSequenceWidget::keyPressEvent(QKeyEvent* event)
{
    if (isShift(event))
        m_shiftHeld = true;
    if (isControl(event))
        m_controlHeld = true;
    event->accept();
}

// Clears the flags that keyPressEvent sets; a click requests playback only when both are false.
void VLSequenceWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (isShift(event))
        m_shiftHeld = false;
    if (isControl(event))
        m_controlHeld = false;
    event->accept();
}

} // namespace Velora
