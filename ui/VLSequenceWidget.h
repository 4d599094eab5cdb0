#pragma once

#include <QByteArray>
#include <QList>
#include <QListWidget>

class QUuid;

namespace Velora {

class Controller;
class SequenceItem;

// The row of clip tiles under the preview, mirroring the shot list. A plain click asks for the
// clip to be played; Ctrl and Shift clicks build the selection that presets are applied to.
class VLSequenceWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit VLSequenceWidget(QWidget* parent = nullptr);

    // The tiles' preset labels are read under this Controller's model lock.
    void setController(const Controller* controller) { m_controller = controller; }
    const Controller* controller() const { return m_controller; }

    // The UUID texts of the selected tiles, in the order the selection gives.
    QList<QByteArray> getSelectionList() const;

Q_SIGNALS:
    void shotSelectedForPlayback(const QByteArray& sequenceItemId);

public Q_SLOTS:
    // A new tile goes to position, the clip's place in the project (at the end when out of
    // range); a deletion removes every tile of the clip.
    void shotListChanged(Velora::SequenceItem* item, bool toDelete, int position = -1);
    void fullReset();
    void currentItemChangedFromModel(Velora::SequenceItem* item);
    void newItemSelected(QListWidgetItem* tile);
    void changeCurrentStartingPoint(const QUuid* clip, uint frame);
    void changeCurrentEndingPoint(const QUuid* clip, uint frame);
    void sequenceItemNeedPresetRefresh(const QByteArray& presetUUID, const QByteArray& sequenceItemUUID);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QListWidgetItem* tileFor(const QByteArray& sequenceItemId) const;
    void setTileData(const QUuid* clip, int role, const QVariant& value);
    // Whether the key event concerns Shift, and Control, by the key or by exact modifiers.
    static bool isShift(const QKeyEvent* event);
    static bool isControl(const QKeyEvent* event);

    const Controller* m_controller = nullptr;
    bool m_shiftHeld = false;
    bool m_controlHeld = false;
};

} // namespace Velora
