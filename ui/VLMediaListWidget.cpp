#include "ui/VLMediaListWidget.h"

#include "media/MetadataManager.h"

#include <QApplication>
#include <QDebug>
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
    for (QTreeWidgetItem* row : batch) {
        qDebug() << row->toolTip(0);
        addTopLevelItem(row);
    }
}

void VLMediaListWidget::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    m_pressPosition = event->pos();
}

void VLMediaListWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint movement = event->pos() - m_pressPosition;
    // Only with a button held: a hover must not leave the view in a selecting state.
    if (event->buttons() != Qt::NoButton && movement.manhattanLength() > QApplication::startDragDistance() &&
        qAbs(movement.y()) > qAbs(movement.x()))
        setState(QAbstractItemView::DragSelectingState);
    QTreeWidget::mouseMoveEvent(event);
}

} // namespace Velora
