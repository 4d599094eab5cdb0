#pragma once

#include <QList>
#include <QPoint>
#include <QTreeWidget>

class QLabel;
class QMimeData;

namespace Velora {

// The video files of the chosen folder. Rows are dragged from here into the shot list; a drag
// only ever copies, so the rows stay whatever the modifier keys. While a folder is still being
// scanned a line at the list's foot says so; a list selected whole keeps taking the rows that
// arrive, and a drag carries the rows selected when it is dropped.
class VLMediaListWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VLMediaListWidget(QWidget* parent = nullptr);

    Qt::DropActions supportedDropActions() const override;
    // Whether the folder's scan is still going on, which the list shows at its foot.
    void setScanning(bool scanning);
    bool isScanning() const { return m_scanning; }
    QString scanningText() const;
    // The drag data of the rows selected now (the caller takes it).
    QMimeData* selectionData() const;

public Q_SLOTS:
    // Appends the rows in order and takes ownership of them.
    void listReadyToDisplay(const QList<QTreeWidgetItem*>& batch);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A mainly vertical movement extends the selection; a mainly horizontal one drags.
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Qt's signature takes the list by value.
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;

private:
    void placeScanningLine();

    QPoint m_pressPosition;
    bool m_scanning = false;
    QLabel* m_scanningLine = nullptr;
};

} // namespace Velora
