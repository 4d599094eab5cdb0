/*
 * Commits pending text in a row of spin boxes by watching the application's events. The filter
 * looks the receiver up in the row first: a box's own key, focus and hide events are handled
 * there, while for other receivers it acts on mouse presses alone. Tab and an undo or redo
 * override with nothing being typed stop here; other events go on to their receivers. The static
 * helpers need no instance.
 */
#include "ui/NumberBoxCommit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QSpinBox>
#include <QWidget>
#include <QWindow>

namespace Velora {

namespace {

// Writes forward only when it returns true; Ctrl and Alt combinations are left alone.
bool isTab(const QKeyEvent* key, bool* forward)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (key->key() == Qt::Key_Backtab ||
        (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
        *forward = false;
        return true;
    }
    if (key->key() == Qt::Key_Tab) {
        *forward = true;
        return true;
    }
    return false;
}

bool isUndoOrRedo(const QKeyEvent* key)
{
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

bool takesTyping(const QAbstractSpinBox* box)
{
    // A destroyed box leaves a null pointer in the row, so null is tested first.
    return box && box->isVisible() && box->isEnabled() && !box->isReadOnly();
}

} // namespace

NumberBoxCommit::NumberBoxCommit(const QList<QAbstractSpinBox*>& boxes, QObject* parent) : QObject(parent)
{
    for (QAbstractSpinBox* box : boxes)
        m_boxes << box;
    // The application's filter sees the boxes' own events and every press elsewhere.
    qApp->installEventFilter(this);
}

NumberBoxCommit::~NumberBoxCommit()
{
    qApp->removeEventFilter(this);
}

bool NumberBoxCommit::commitFocusedBox()
{
    auto* box = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget());
    if (box)
        box->interpretText();
    return box != nullptr;
}

bool NumberBoxCommit::isBeingTyped(const QAbstractSpinBox* box)
{
    if (!box->hasFocus())
        return false;
    // Compares texts, not numbers: "1.5" in a two-decimal box differs from "1.50" and counts as
    // typing.
    if (auto* doubleBox = qobject_cast<const QDoubleSpinBox*>(box))
        return doubleBox->textFromValue(doubleBox->value()) != doubleBox->cleanText();
    // QSpinBox keeps textFromValue protected, so the text is rebuilt: 1234 may format as "1,234"
    // and loses its separator before the comparison.
    if (auto* intBox = qobject_cast<const QSpinBox*>(box))
        return intBox->locale().toString(intBox->value()).remove(intBox->locale().groupSeparator()) !=
               intBox->cleanText();
    return false;
}

int NumberBoxCommit::indexOf(const QObject* watched) const
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i] == watched)
            return i;
    }
    return -1;
}

void NumberBoxCommit::moveFocus(int from, bool forward)
{
    const int count = m_boxes.size();
    for (int step = 1; step < count; ++step) {
        // Adding count keeps the index from going negative: of three boxes, back from 0 gives -1,
        // then 2.
        QAbstractSpinBox* next = m_boxes[((from + (forward ? step : -step)) % count + count) % count];
        if (takesTyping(next)) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
    // The only box that takes typing: it keeps the focus, its text ready to be typed over.
    m_boxes[from]->selectAll();
}

bool NumberBoxCommit::eventFilter(QObject* watched, QEvent* event)
{
    const int index = indexOf(watched);
    if (index >= 0) {
        QAbstractSpinBox* box = m_boxes[index];
        bool forward = true;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The line edit would take the keys for its own history of the typing; with nothing
            // being typed they go on to the window's Undo and Redo.
            if (isUndoOrRedo(static_cast<QKeyEvent*>(event)) && !isBeingTyped(box)) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (isTab(static_cast<QKeyEvent*>(event), &forward)) {
                // Needed before the move: if no other box takes typing, the focus stays and no
                // FocusOut would commit the text.
                box->interpretText();
                moveFocus(index, forward);
                return true;
            }
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            box->interpretText();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    // A press outside the focused box: on another widget, or on another window (the preview's).
    const int focused = indexOf(QApplication::focusWidget());
    if (focused < 0)
        return QObject::eventFilter(watched, event);
    QAbstractSpinBox* box = m_boxes[focused];
    // A press in the box's own window reaches its QWindow first, which doesn't count as outside;
    // the widget event that follows decides.
    bool outside = false;
    if (auto* widget = qobject_cast<QWidget*>(watched))
        outside = widget != box && !box->isAncestorOf(widget);
    else if (auto* window = qobject_cast<QWindow*>(watched))
        outside = window != box->window()->windowHandle();
    if (outside)
        box->interpretText();
    // The press is passed on after the commit, so whatever it triggers finds the typed value
    // already taken.
    return QObject::eventFilter(watched, event);
}

} // namespace Velora
