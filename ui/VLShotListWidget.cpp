/*
 * Shows the project's clips and turns user input into requests. A drop is checked for its format,
 * read into URLs, reduced to local paths and sent out as one signal per path; Delete and Backspace
 * send the ids of the selected rows. The input handlers leave the rows alone: these change in
 * shotListChanged and fullReset. A row carries the clip's UUID, by which deletions find it, and
 * separately the asset's id, which VLShotItemDelegate uses to look up metadata.
 */
#include "ui/VLShotListWidget.h"

#include "media/MetadataManager.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/SequenceItem.h"
#include "ui/ShotDropData.h"

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>

namespace Velora {

const char* const VLShotListWidget::ItemModelFormat = "application/x-qabstractitemmodeldatalist";
const char* const VLShotListWidget::WindowsFormat = "application/x-vl-windows";

VLShotListWidget::VLShotListWidget(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::CopyAction);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setHeaderHidden(true);
    setExpandsOnDoubleClick(false);
    MetadataManager::instance()->addView(this);
}

bool VLShotListWidget::hasAcceptedFormat(const QMimeData* data)
{
    return data->hasUrls() || data->hasFormat(QLatin1String(WindowsFormat)) ||
           data->hasFormat(QLatin1String(ItemModelFormat));
}

namespace {

void refuse(QDropEvent* event)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

// Every drop is a copy: a move would let the source (the media list, a file manager) delete
// what was dragged. Sources that offer no copy are refused.
bool acceptAsCopy(QDropEvent* event)
{
    if (!(event->possibleActions() & Qt::CopyAction)) {
        refuse(event);
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

void VLShotListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (hasAcceptedFormat(event->mimeData()))
        acceptAsCopy(event);
    else
        event->ignore();
}

void VLShotListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // Replaces the base class's test of the position under the pointer, so a drop is taken
    // anywhere in the list. The format was checked when the drag entered.
    acceptAsCopy(event);
}

void VLShotListWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

// QTreeWidget's own handler is not called, as it would insert rows itself from the item-model
// data.
void VLShotListWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!hasAcceptedFormat(data)) {
        refuse(event);
        return;
    }
    // The first format that matches wins.
    if (data->hasUrls()) {
        if (acceptAsCopy(event))
            externalDrop(data->urls());
    } else if (data->hasFormat(QLatin1String(ItemModelFormat))) {
        // Decoded before the event is accepted, so that a drop without a result can still be
        // refused; an empty list is accepted and adds nothing.
        const std::optional<QList<QUrl>> urls =
            ShotDropData::urlsFromItemModelData(data->data(QLatin1String(ItemModelFormat)));
        if (!urls)
            refuse(event);
        else if (acceptAsCopy(event))
            internalDrop(*urls);
    } else if (acceptAsCopy(event)) {
        internalDrop(ShotDropData::urlsFromWindowsData(data->data(QLatin1String(WindowsFormat))));
    }
}

void VLShotListWidget::internalDrop(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    requestAdds(urls.size(), paths, false);
}

void VLShotListWidget::externalDrop(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir()) {
            paths.append(path);
            continue;
        }
        // Sorted, so that a folder's clips come into the project in name order.
        QStringList files;
        QDirIterator it(path, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().isFile())
                files.append(it.filePath());
        }
        // The full paths are compared as plain text, so clip10 comes before clip2. Each folder is
        // sorted by itself, and the dropped items keep their order.
        files.sort();
        paths.append(files);
    }
    requestAdds(urls.size(), paths, true);
}

// The dropped URLs are counted, not the paths: two URLs that give one path are bracketed, one
// folder that gives five is not.
void VLShotListWidget::requestAdds(int droppedUrls, const QStringList& paths, bool toCheck)
{
    // An empty bracket would still make an undo step and clear the redo list.
    const bool bracketed = droppedUrls > 1 && !paths.isEmpty();
    if (bracketed)
        emit notifyGroupOfCommands(true);
    for (const QString& path : paths)
        emit shotDropInsideShotList(path, toCheck);
    if (bracketed)
        emit notifyGroupOfCommands(false);
}

void VLShotListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const QList<QTreeWidgetItem*> selected = selectedItems();
        // Nothing selected sends nothing: an empty bracket would still count as a change.
        if (!selected.isEmpty()) {
            emit notifyGroupOfCommands(true);
            // Each id is read before its signal goes out and the row is not touched afterwards,
            // since the answer may come back through shotListChanged within the emit and delete
            // the row.
            for (const QTreeWidgetItem* row : selected)
                emit shotSelectedForDeletion(row->data(0, SequenceItemIdRole).toByteArray());
            emit notifyGroupOfCommands(false);
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void VLShotListWidget::shotListChanged(SequenceItem* item, bool toDelete, int position)
{
    if (!item)
        return;
    const QByteArray id = item->getUuid().toByteArray();
    if (toDelete) {
        // The index stays put after a removal, because the next row has moved into its place and
        // stepping on would skip it.
        for (int i = 0; i < topLevelItemCount();) {
            if (topLevelItem(i)->data(0, SequenceItemIdRole).toByteArray() == id)
                delete takeTopLevelItem(i);
            else
                ++i;
        }
        return;
    }
    // Only an addition needs the asset; a deletion has already returned above, so it works for a
    // clip without one.
    const AssetMetadata* asset = item->getAsset();
    if (!asset)
        return;
    auto* row = new QTreeWidgetItem;
    row->setData(0, SourcePathRole, asset->path);
    row->setData(0, ModifiedTextRole, asset->modified);
    row->setData(0, AssetIdRole, asset->id);
    row->setData(0, SequenceItemIdRole, id);
    row->setText(0, asset->name);
    row->setToolTip(0, asset->path);
    // A clip put back by an undo returns to its old place, not to the end.
    if (position < 0 || position > topLevelItemCount())
        position = topLevelItemCount();
    // With 4 rows, positions 0 to 4 are kept, while -1 or 5 has become 4.
    insertTopLevelItem(position, row);
}

void VLShotListWidget::fullReset()
{
    // Counting down keeps the remaining indexes valid as rows are taken out.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        delete takeTopLevelItem(i);
    reset();
}

} // namespace Velora
