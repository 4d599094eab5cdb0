/*
 * Keeps one row per clip, with the state of a row in the data roles of its first column, which the
 * item delegate paints and the slots below change. Rows are found by the UUID text of their clip
 * through rowFor(). A row starts queued, startRun() resets the rows of a run, and the run's
 * reports then move them on; a changed length or trim puts a row back to queued. Reports must come
 * in order: the output path before Done, a failure reason after Failed, a notice after Done.
 */
#include "render/VLRenderList.h"

#include "media/MetadataManager.h"
#include "platform/DesktopLauncher.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "render/VLRenderItemDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUuid>

namespace Velora {

namespace {

Qt::CheckState toggled(const QTreeWidgetItem* row)
{
    return row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
}

// Done, skipped and the frames of a cancelled sequence all speak of an output that may have
// gone since; queued and failed speak of nothing on the disk.
bool statusStillTrue(const QTreeWidgetItem* row)
{
    const int status = row->data(0, RenderStatusRole).toInt();
    if (status == int(RenderStatus::Queued) || status == int(RenderStatus::Failed))
        return true;
    const QString output = row->data(0, OutputFileRole).toString();
    // The path may be a file or a sequence folder; exists() holds for both. Without a path there
    // is nothing to check, so the status stands.
    return output.isEmpty() || QFileInfo::exists(output);
}

// The texts and the path of the last run go along with its status, so that a queued row shows no
// old tool tip or file name. OutputPathRole may stay: it is read for done rows, and the Done
// report writes it anew.
void requeue(QTreeWidgetItem* row)
{
    row->setData(0, RenderStatusRole, int(RenderStatus::Queued));
    row->setData(0, Qt::ToolTipRole, QVariant());
    row->setData(0, OutputFileRole, QVariant());
    row->setData(0, NoticeRole, QVariant());
}

// A new length or trim of the row's clip. What a run said of the clip (its frames written, done,
// skipped, failed) was said of the clip as it was: the row goes back to queued, and a row being
// rendered is set again by the run's next report.
void setClipData(QTreeWidgetItem* row, int role, const QVariant& value)
{
    // An unchanged value must not cost the row its status. exportedRange() has stored what the run
    // took: if that start was 10, a later report of 10 leaves the row done, while 12 queues it
    // again.
    if (row->data(0, role) == value)
        return;
    row->setData(0, role, value);
    if (row->data(0, RenderStatusRole).toInt() != int(RenderStatus::Queued))
        requeue(row);
}

} // namespace

VLRenderList::VLRenderList(QWidget* parent) : QTreeWidget(parent)
{
    connect(MetadataManager::instance(), &MetadataManager::recordFilled, this, &VLRenderList::recordFilled);
}

QList<QByteArray>* VLRenderList::getCheckedUuids() const
{
    QList<QByteArray> checked;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = topLevelItem(i);
        if (row->checkState(0) != Qt::Unchecked)
            checked << row->data(0, SequenceItemIdRole).toByteArray();
    }
    return checked.isEmpty() ? nullptr : new QList<QByteArray>(checked);
}

void VLRenderList::startRun(const QList<QByteArray>& runIds)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        if (runIds.contains(row->data(0, SequenceItemIdRole).toByteArray()) || !statusStillTrue(row))
            requeue(row);
    }
}

void VLRenderList::outputChosen(const QUuid* uuid, const QString& path)
{
    setRowData(uuid, OutputFileRole, path);
}

void VLRenderList::exportedRange(const QUuid* uuid, uint start, uint end, int frames)
{
    QTreeWidgetItem* row = rowFor(uuid);
    if (!row)
        return;
    // Written directly: through setClipData() a changed value would send the row back to queued in
    // the middle of its run.
    row->setData(0, StartingPointRole, start);
    row->setData(0, EndingPointRole, end);
    row->setData(0, FrameCountRole, frames);
}

void VLRenderList::failureReason(const QUuid* uuid, const QString& reason)
{
    // A reason that comes before the Failed report is dropped, since the row still has its former
    // status then.
    QTreeWidgetItem* row = rowFor(uuid);
    if (row && row->data(0, RenderStatusRole).toInt() == int(RenderStatus::Failed))
        row->setData(0, Qt::ToolTipRole, reason);
}

void VLRenderList::exportNotice(const QUuid* uuid, const QString& notice)
{
    QTreeWidgetItem* row = rowFor(uuid);
    if (!row || row->data(0, RenderStatusRole).toInt() != int(RenderStatus::Done))
        return;
    row->setData(0, NoticeRole, notice);
    row->setData(0, Qt::ToolTipRole, notice);
}

QTreeWidgetItem* VLRenderList::rowFor(const QUuid* uuid) const
{
    if (!uuid)
        return nullptr;
    // Ids are compared as texts, the form the rows store. A null pointer or an unknown id gives
    // null, which the slots take as nothing to do.
    const QByteArray id = uuid->toByteArray();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->data(0, SequenceItemIdRole).toByteArray() == id)
            return topLevelItem(i);
    }
    return nullptr;
}

void VLRenderList::shotListChanged(SequenceItem* item, bool toDelete, int position)
{
    if (!item)
        return;
    if (toDelete) {
        removeItem(item);
        return;
    }
    const AssetMetadata* asset = item->getAsset();
    // The row is filled before insertion: until it belongs to the tree its setData() calls raise
    // no change signals, and the insertion then shows it complete.
    auto* row = new QTreeWidgetItem;
    if (asset) {
        row->setData(0, Qt::DisplayRole, asset->name);
        row->setData(0, SourcePathRole, asset->path);
        row->setData(0, AssetIdRole, asset->id);
        row->setData(0, ModifiedTextRole, asset->modified);
        // Until the metadata thread has filled the record its frame count is not known.
        if (MetadataManager::instance()->isFilled(asset))
            row->setData(0, FrameCountRole, int(asset->frames));
    }
    row->setData(0, Qt::CheckStateRole, Qt::Checked);
    row->setData(0, SequenceItemIdRole, item->getUuid().toByteArray());
    row->setData(0, StartingPointRole, item->getStartingPoint());
    row->setData(0, EndingPointRole, item->getEndingPoint());
    row->setData(0, RenderStatusRole, int(RenderStatus::Queued));
    // A clip put back by an undo returns to its old place in the queue too.
    if (position < 0 || position > topLevelItemCount())
        position = topLevelItemCount();
    // With 3 rows, positions 0 to 3 are kept and 3 appends; -1 and 5 have both become 3.
    insertTopLevelItem(position, row);
}

void VLRenderList::recordFilled(const QByteArray& assetId)
{
    const AssetMetadata* asset = MetadataManager::instance()->metadataForId(assetId);
    if (!asset)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        // One asset can stand behind several rows, so the search goes on after a match.
        if (row->data(0, AssetIdRole).toByteArray() == assetId)
            setClipData(row, FrameCountRole, int(asset->frames));
    }
}

void VLRenderList::removeItem(const SequenceItem* item)
{
    if (!item)
        return;
    // Deleting an item takes it out of its tree, and deleting null, for a clip without a row, does
    // nothing.
    delete rowFor(&item->getUuid());
}

void VLRenderList::fullReset()
{
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        delete takeTopLevelItem(i);
    reset();
}

void VLRenderList::setRowData(const QUuid* uuid, int role, const QVariant& value)
{
    if (QTreeWidgetItem* row = rowFor(uuid))
        row->setData(0, role, value);
}

void VLRenderList::startingPointUpdated(const QUuid* uuid, uint frame)
{
    if (QTreeWidgetItem* row = rowFor(uuid))
        setClipData(row, StartingPointRole, frame);
}

void VLRenderList::endingPointUpdated(const QUuid* uuid, uint frame)
{
    if (QTreeWidgetItem* row = rowFor(uuid))
        setClipData(row, EndingPointRole, frame);
}

void VLRenderList::sequenceItemRenderingProgress(const QUuid* uuid, int status)
{
    QTreeWidgetItem* row = rowFor(uuid);
    if (!row)
        return;
    row->setData(0, RenderStatusRole, status);
    if (status != int(RenderStatus::Failed))
        row->setData(0, Qt::ToolTipRole, QVariant());
    // Cleared on each report, Done included, so the notice has to follow the Done report.
    row->setData(0, NoticeRole, QVariant());
    if (status == int(RenderStatus::Done)) {
        // The folder in use now is kept with the row: another destination chosen later does not
        // change where its icon leads.
        row->setData(0, OutputPathRole, m_outputFolder);
        // Where the file went, whole; the row shows its name.
        const QString written = row->data(0, OutputFileRole).toString();
        if (!written.isEmpty())
            row->setData(0, Qt::ToolTipRole, QDir::toNativeSeparators(written));
    }
}

void VLRenderList::showInFolder(const QTreeWidgetItem* row) const
{
    QString path = row->data(0, OutputPathRole).toString();
    if (path.isEmpty())
        path = m_outputFolder;
    DesktopLauncher::showInFolder(QDir::toNativeSeparators(path));
}

void VLRenderList::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* row = itemAt(event->pos());
    if (!row) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    const QRect rowRect = visualItemRect(row);
    // Tested before the selection mode, so a done row's folder opens during a run too. Outside a
    // run the press then goes on and may select the row.
    if (row->data(0, RenderStatusRole).toInt() == int(RenderStatus::Done) &&
        VLRenderItemDelegate::showInFolderRect(rowRect).contains(event->pos())) {
        showInFolder(row);
    }
    // During a run the checks and the selection stay as they are.
    if (selectionMode() == QAbstractItemView::NoSelection)
        return;
    const auto* delegate = qobject_cast<const VLRenderItemDelegate*>(itemDelegate());
    if (delegate && delegate->checkBoxRect(rowRect).contains(event->pos())) {
        // The box of an unselected row acts on that row alone; the box of a selected one gives its
        // new state to the whole selection. With A checked, B unchecked and both selected, a press
        // on A's box unchecks both.
        if (!row->isSelected())
            clearSelection();
        const Qt::CheckState state = toggled(row);
        row->setCheckState(0, state);
        for (QTreeWidgetItem* selected : selectedItems())
            selected->setCheckState(0, state);
        // The base class would reduce the selection to the pressed row.
        if (row->isSelected())
            return;
    }
    QTreeWidget::mousePressEvent(event);
}

void VLRenderList::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
}

void VLRenderList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // Space goes no further even when nothing is selected or a run is on. The first selected row
    // decides the state for the rest.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty() && selectionMode() != QAbstractItemView::NoSelection) {
        const Qt::CheckState state = toggled(selected.first());
        for (QTreeWidgetItem* row : selected)
            row->setCheckState(0, state);
    }
}

} // namespace Velora
