#pragma once

#include <QList>
#include <QPoint>
#include <QTreeWidget>

namespace Velora {

// The video files of the chosen folder. Rows are dragged from here into the shot list; a drag
// only ever copies, so the rows stay whatever the modifier keys.
class VLMediaListWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VLMediaListWidget(QWidget* parent = nullptr);

    Qt::DropActions supportedDropActions() const override;

public Q_SLOTS:
    // Appends the rows in order and takes ownership of them.
    void listReadyToDisplay(const QList<QTreeWidgetItem*>& batch);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A mainly vertical movement extends the selection; a mainly horizontal one drags.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pressPosition;
};

} // namespace Velora
