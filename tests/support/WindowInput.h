#pragma once

#include <QApplication>
#include <QDrag>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace Velora::Test {

// Mouse input through a widget's window, in the widget's own coordinates. Going through the
// QWindow makes moves carry the buttons still held, which the QWidget overloads do not.
class WindowMouse
{
public:
    explicit WindowMouse(QWidget* widget) : m_widget(widget) {}

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(window(), button, Qt::NoModifier, map(at));
    }
    void move(QPoint to) { QTest::mouseMove(window(), map(to)); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(window(), button, Qt::NoModifier, map(at));
    }
    void click(QPoint at) { QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, map(at)); }
    void drag(QPoint from, QPoint to)
    {
        press(from);
        move(to);
        release(to);
    }

private:
    QWindow* window() const { return m_widget->window()->windowHandle(); }
    QPoint map(QPoint at) const { return m_widget->mapTo(m_widget->window(), at); }

    QWidget* m_widget;
};

// A drag held through the drag's own loop, which gets the pointer's moves and the release from
// inside one of the moves that start it: pressed at a point of the window and moved until the
// source's drag runs, then, once the drop function agrees (asked while the drag runs), moved to
// the target and released there.
inline void dragThroughItsLoop(
    QWindow* window, QObject* source, QPoint from, QPoint to,
    const std::function<bool()>& drop = [] { return true; })
{
    auto* poll = new QTimer(source);
    QObject::connect(poll, &QTimer::timeout, [poll, window, source, to, drop] {
        if (!source->findChild<QDrag*>() || !drop())
            return;
        poll->deleteLater();
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, Qt::NoModifier, to - QPoint(10, 0));
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, Qt::NoModifier, to);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    });
    poll->start(20);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, from + QPoint(step * 10, 0));
}

// A shown top-level window of the given size holding one widget at a known place.
inline bool showInWindow(QWidget& host, QWidget* widget, QSize hostSize, QPoint at = QPoint(20, 20))
{
    widget->setParent(&host);
    widget->move(at);
    host.resize(hostSize);
    host.move(0, 0);
    host.show();
    return QTest::qWaitForWindowExposed(&host);
}

// Clicks a widget of a modal dialog with the real mouse once its event loop runs.
inline void clickWhenShown(QWidget* target)
{
    QTimer::singleShot(0, target, [target] {
        if (QTest::qWaitForWindowExposed(target->window()))
            WindowMouse(target).click(target->rect().center());
    });
}

// Answers the next modal dialog or popup of the type, once it is shown, from a timer.
template <typename Dialog, typename Answer> inline void answerWhenShown(Answer answer)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* shown = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                           : QApplication::activeModalWidget();
        auto* dialog = qobject_cast<Dialog*>(shown);
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start(20);
}

} // namespace Velora::Test
