#pragma once

#include <QByteArray>
#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <QVector>

namespace Velora {

class VLPresetsManagerItemDelegate;

// The rows of the preset manager. Presses on a row's check box, delete image and RENAME button
// are hit-tested here; a delete or rename happens only when the release lands on the same row's
// same area. Changes go out as signals and come back from the Controller.
class VLPresetsManagerList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VLPresetsManagerList(QWidget* parent = nullptr);

    VLPresetsManagerItemDelegate* rowDelegate() const { return m_delegate; }
    // The first row of that preset id, or null.
    QTreeWidgetItem* findPresetItem(const QByteArray& uuid) const;
    // The ids of the checked rows, in row order.
    QVector<QByteArray> checkedUuids() const;
    void setCheckStateOfSelected(int state);

Q_SIGNALS:
    void presetSelectedForDeletion(QByteArray presetId);
    void presetNameEdited(QByteArray presetId, QString name);
    void undoTriggered();
    void redoTriggered();

public Q_SLOTS:
    void presetRemovedFromModel(const QByteArray& uuid);
    void presetRenamedFromModel(const QByteArray& uuid, const QString& name);
    void presetRenamedFromList(const QByteArray& uuid, const QString& name);
    void toggleAll(int checkState);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Clears the pressed flag of a remembered row and forgets it.
    void release(QPersistentModelIndex& pressed, int role);

    VLPresetsManagerItemDelegate* m_delegate;
    // Model indexes, not items: a row the Controller removes while it is held down must not be
    // touched afterwards.
    QPersistentModelIndex m_deletePressed;
    QPersistentModelIndex m_renamePressed;
};

} // namespace Velora
