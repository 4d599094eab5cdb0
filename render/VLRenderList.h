#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTreeWidget>

class QUuid;

namespace Velora {

class SequenceItem;

// The render queue: one row per clip of the shot list, with its check box and render status.
class VLRenderList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VLRenderList(QWidget* parent = nullptr);

    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }

    // The UUID texts of the checked rows, top to bottom, as a new list the caller owns; null
    // when no row is checked.
    QList<QByteArray>* getCheckedUuids() const;
    QTreeWidgetItem* rowFor(const QUuid* uuid) const;
    // A new run of the clips of these UUID texts: their rows start again from queued; every
    // other row keeps its last status only while that is still true (its output is there).
    void startRun(const QList<QByteArray>& runIds);

public Q_SLOTS:
    // A new row goes to position (the end when out of range); a deletion finds its row by UUID.
    void shotListChanged(Velora::SequenceItem* item, bool toDelete, int position = -1);
    void fullReset();
    void startingPointUpdated(const QUuid* uuid, uint frame);
    void endingPointUpdated(const QUuid* uuid, uint frame);
    void sequenceItemRenderingProgress(const QUuid* uuid, int status);
    void removeItem(const Velora::SequenceItem* item);
    // The movie file or sequence folder the row's clip writes or skips in this run.
    void outputChosen(const QUuid* uuid, const QString& path);
    // The clip as its export took it: the row's count is what the run writes, and only a change
    // from that takes the row back to queued.
    void exportedRange(const QUuid* uuid, uint start, uint end, int frames);
    // Why the row's clip failed: its tool tip and the second line of its status.
    void failureReason(const QUuid* uuid, const QString& reason);
    // A done row's second line and tool tip: what the export said of its source.
    void exportNotice(const QUuid* uuid, const QString& notice);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setRowData(const QUuid* uuid, int role, const QVariant& value);
    // The rows of the asset take its frame count once its record has been filled.
    void recordFilled(const QByteArray& assetId);
    void showInFolder(const QTreeWidgetItem* row) const;

    QString m_outputFolder;
};

} // namespace Velora
