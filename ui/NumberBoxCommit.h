#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractSpinBox;

namespace Velora {

// Takes what the user typed into a row of number boxes whenever the user leaves a box, not only
// on Enter: on Tab and Shift+Tab (which move to the next or previous box of the row, since the
// window gives no widget tab focus), when the box loses the focus for any reason, when it is
// hidden or disabled, and on a mouse press anywhere outside it (a press on a part of the window
// that takes no focus would leave the box focused, its typing pending). Committing a box is its
// own interpretText: the box then sends its value as Enter would. Once a box holds nothing being
// typed, the undo and redo keys are the window's, not its line edit's.
class NumberBoxCommit : public QObject
{
    Q_OBJECT
public:
    // The boxes in their Tab order; they must outlive nothing here (a destroyed box is skipped).
    explicit NumberBoxCommit(const QList<QAbstractSpinBox*>& boxes, QObject* parent = nullptr);
    ~NumberBoxCommit() override;

    // The focused number box's typing, taken now (a save or a close must not leave it behind);
    // false when no number box has the focus.
    static bool commitFocusedBox();
    // Whether the box has the focus and holds typing not taken yet (Enter or leaving the box).
    static bool isBeingTyped(const QAbstractSpinBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int indexOf(const QObject* watched) const;
    void moveFocus(int from, bool forward);

    QList<QPointer<QAbstractSpinBox>> m_boxes;
};

} // namespace Velora
