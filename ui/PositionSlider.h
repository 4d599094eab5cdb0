#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace Velora {

// The timeline under the preview: a play knob for the current frame between two trim handles
// for the clip's starting and ending points. It knows no project; its owner sets it and turns
// its signals into requests.
class PositionSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr uint32_t UnsetPoint = 0xFFFFFFFFu;

    explicit PositionSlider(QWidget* parent = nullptr);

    void setFrameCount(int frameCount) { m_frameCount = frameCount; }
    void setCurrent(int current) { m_current = current; }
    void resetState();
    void relayout();

    int current() const { return m_current; }
    int frameCount() const { return m_frameCount; }
    uint32_t startingPoint() const { return m_startingPoint; }
    uint32_t endingPoint() const { return m_endingPoint; }
    QPoint knobPosition() const;
    QPoint startHandlePosition() const;
    QPoint endHandlePosition() const;

public slots:
    void setStartPoint(uint startingPoint);
    void setEndPoint(uint endingPoint);
    void emitValueChangedSignal();

signals:
    void startingHandleMoved(uint startingPoint);
    void endingHandleMoved(uint endingPoint);
    void startScrolling();
    void stopScrolling();
    void valueChanged(int current);
    // Around a drag of either trim handle, so that the owner can make the drag one undo step.
    void trimHandlePressed();
    void trimHandleReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Ends a drag in progress: a trim's bracket closes, a knob drag settles on its frame.
    void endGesture();
    void endTrim();
    int trackWidth() const { return width() - 54; }
    // The ending point as a frame, the frame count while it is unset.
    int64_t effectiveEnd() const;
    int frameAt(int offsetX) const;
    int trackX(int64_t frame) const;
    void placeKnob(int x);
    void placeKnobOnFrame(int64_t frame);
    void moveStartHandle(int x);
    void moveEndHandle(int x);
    bool gestureInProgress() const { return m_knobDragging || m_startDragging || m_endDragging; }
    bool onKnob(const QPoint& p) const;
    // On the knob's painted disc, which covers the start handle beneath it; the rest of the
    // knob's square lets the handle show through.
    bool onKnobDisc(const QPoint& p) const;
    bool onStartHandle(const QPoint& p) const;
    bool onEndHandle(const QPoint& p) const;

    int m_current = 0;
    QLabel* m_playKnob = nullptr;
    uint32_t m_startingPoint = 0;
    QLabel* m_startHandle = nullptr;
    bool m_startDragging = false;
    uint32_t m_endingPoint = UnsetPoint;
    QLabel* m_endHandle = nullptr;
    bool m_endDragging = false;
    QTimer m_repeatTimer;
    bool m_knobDragging = false;
    int m_frameCount = 0;
    // The button that began the drag in progress: other buttons neither begin nor end one.
    Qt::MouseButton m_gestureButton = Qt::NoButton;
};

} // namespace Velora
