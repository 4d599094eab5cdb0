/*
 * Lists the rows found by a folder scan, lets them be dragged out as copies and shows a progress
 * line while the scan runs. Rows arrive in batches through listReadyToDisplay; setScanning
 * switches the line and also decides whether a fully selected list extends its selection to new
 * rows. A drag hands out an object that refers back to this list, and selectionData gives the rows
 * selected at the time it is called.
 */
#include "ui/VLMediaListWidget.h"

#include "media/MetadataManager.h"
#include "ui/MediaSelectionMimeData.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>

namespace Velora {

VLMediaListWidget::VLMediaListWidget(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setHeaderHidden(true);
    setExpandsOnDoubleClick(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    MetadataManager::instance()->addView(this);
    // The scanner's batches arrive through a queued connection from its own thread.
    qRegisterMetaType<QList<QTreeWidgetItem*>>("QList<QTreeWidgetItem*>");
    // A child of the list itself and not of its viewport, so it stays in place while the rows
    // scroll.
    m_scanningLine = new QLabel(this);
    m_scanningLine->setObjectName(QStringLiteral("scanningLine"));
    m_scanningLine->setStyleSheet(
        QStringLiteral("background-color: rgba(0, 90, 131, 220); color: white; padding-left: 6px;"));
    m_scanningLine->hide();
}

QString VLMediaListWidget::scanningText() const
{
    const int listed = topLevelItemCount();
    return QCoreApplication::translate("Velora::VLMediaListWidget",
                                       listed == 1 ? "Still scanning the folder: %1 clip listed so far"
                                                   : "Still scanning the folder: %1 clips listed so far")
        .arg(listed);
}

void VLMediaListWidget::setScanning(bool scanning)
{
    m_scanning = scanning;
    m_scanningLine->setText(scanningText());
    m_scanningLine->setVisible(scanning);
    placeScanningLine();
}

void VLMediaListWidget::placeScanningLine()
{
    // Over the foot of the rows, inside the frame.
    const QRect rows = viewport()->geometry();
    const int height = m_scanningLine->sizeHint().height() + 6;
    m_scanningLine->setGeometry(rows.left(), rows.bottom() + 1 - height, rows.width(), height);
    m_scanningLine->raise();
}

void VLMediaListWidget::resizeEvent(QResizeEvent* event)
{
    // The base class goes first because it can show or hide the scroll bar, which changes the
    // viewport that the line is fitted to.
    QTreeWidget::resizeEvent(event);
    placeScanningLine();
}

QMimeData* VLMediaListWidget::selectionData() const
{
    // Names the base class on purpose: this class's own mimeData would return another wrapper
    // around the list instead of the plain row data.
    return QTreeWidget::mimeData(selectedItems());
}

QMimeData* VLMediaListWidget::mimeData(const QList<QTreeWidgetItem*> items) const
{
    std::unique_ptr<QMimeData> atStart(QTreeWidget::mimeData(items));
    if (!atStart)
        return nullptr;
    return new MediaSelectionMimeData(const_cast<VLMediaListWidget*>(this), std::move(atStart));
}

Qt::DropActions VLMediaListWidget::supportedDropActions() const
{
    // The item model asks the view; with Move allowed a Shift-drag would delete the dragged rows.
    return Qt::CopyAction;
}

void VLMediaListWidget::listReadyToDisplay(const QList<QTreeWidgetItem*>& batch)
{
    if (batch.isEmpty())
        return;
    // Selected whole during a scan, as Ctrl+A leaves it: the rows still coming belong to it.
    const int listed = topLevelItemCount();
    // Decided once before any row is added, since the first new row would already raise the count
    // above the selection. With 40 of 40 selected, a batch of 10 leaves 50 selected. An empty list
    // does not count as selected whole.
    const bool wholeSelected = m_scanning && listed > 0 && selectedItems().size() == listed;
    for (QTreeWidgetItem* row : batch) {
        qDebug() << row->toolTip(0);
        addTopLevelItem(row);
        // The selection is kept by the view, so the row must be in the tree before it can be
        // selected.
        if (wholeSelected)
            row->setSelected(true);
    }
    m_scanningLine->setText(scanningText());
}

void VLMediaListWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    m_pressPosition = event->pos();
}

void VLMediaListWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Measured from the press, not from the previous move. With a drag distance of 10, a movement
    // of (3, 12) selects, while (12, 3) or an even (8, 8) is left to the base class.
    const QPoint movement = event->pos() - m_pressPosition;
    // Only with a button held: a hover must not leave the view in a selecting state.
    if (event->buttons() != Qt::NoButton && movement.manhattanLength() > QApplication::startDragDistance() &&
        qAbs(movement.y()) > qAbs(movement.x()))
        setState(QAbstractItemView::DragSelectingState);
    QTreeWidget::mouseMoveEvent(event);
}

} // namespace Velora
