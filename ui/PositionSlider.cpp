#include "ui/PositionSlider.h"

#include "records/WidgetImages.h"
#include "ui/StyledPainting.h"
#include "ui/TriangleHitTest.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace Velora {

namespace {

constexpr int KnobSize = 24;
constexpr int HandleWidth = 27;
constexpr int HandleHeight = 23;
constexpr int KnobOffset = 15;
// The radius of the knob's painted disc with its outline (its image draws it 3 px inside the
// 24 px square) and of the circle a press takes the knob within.
constexpr int KnobDiscRadius = 9;
constexpr int KnobHitRadiusSquared = 145;

QLabel* makeLabel(QWidget* parent, int w, int h, const char* image)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(w, h);
    label->setStyleSheet(QStringLiteral("background-image:url(%1)").arg(QLatin1String(image)));
    return label;
}

} // namespace

PositionSlider::PositionSlider(QWidget* parent) : QWidget(parent)
{
    registerWidgetImages();
    setFixedHeight(24);
    // Created in stacking order: the knob passes over the start handle and under the end handle.
    m_startHandle = makeLabel(this, HandleWidth, HandleHeight, ":/images/handle_start");
    m_playKnob = makeLabel(this, KnobSize, KnobSize, ":/images/play_knob");
    m_endHandle = makeLabel(this, HandleWidth, HandleHeight, ":/images/handle_end");
    m_repeatTimer.setInterval(500);
    connect(&m_repeatTimer, &QTimer::timeout, this, &PositionSlider::emitValueChangedSignal);
    relayout();
}

void PositionSlider::resetState()
{
    // A clip change in the middle of a trim still closes the trim's bracket.
    endTrim();
    m_repeatTimer.stop();
    m_knobDragging = false;
    m_gestureButton = Qt::NoButton;
    m_frameCount = 0;
    m_startingPoint = 0;
    m_current = 0;
    m_endingPoint = UnsetPoint;
}

void PositionSlider::setStartPoint(uint startingPoint)
{
    m_startingPoint = startingPoint;
    relayout();
}

void PositionSlider::setEndPoint(uint endingPoint)
{
    m_endingPoint = endingPoint;
    relayout();
}

void PositionSlider::emitValueChangedSignal()
{
    emit valueChanged(m_current);
}

QPoint PositionSlider::knobPosition() const
{
    return m_playKnob->pos();
}

QPoint PositionSlider::startHandlePosition() const
{
    return m_startHandle->pos();
}

QPoint PositionSlider::endHandlePosition() const
{
    return m_endHandle->pos();
}

int64_t PositionSlider::effectiveEnd() const
{
    return m_endingPoint == UnsetPoint ? m_frameCount : static_cast<int32_t>(m_endingPoint);
}

int PositionSlider::frameAt(int offsetX) const
{
    if (trackWidth() <= 0)
        return 0;
    // 64-bit so that long clips on wide sliders do not overflow.
    return static_cast<int>((static_cast<int64_t>(offsetX) * m_frameCount) / trackWidth());
}

int PositionSlider::trackX(int64_t frame) const
{
    if (m_frameCount <= 0)
        return 0;
    // A point set past the clip's end (or before its start) is drawn at the track's end.
    const float ratio = std::clamp(static_cast<float>(frame) / static_cast<float>(m_frameCount), 0.0f, 1.0f);
    return static_cast<int>(static_cast<float>(trackWidth()) * ratio);
}

void PositionSlider::relayout()
{
    const int w = width();
    if (m_frameCount <= 0) {
        m_startHandle->move(27, 1);
        m_playKnob->move(KnobOffset, 0);
        m_endHandle->move(w - 54, 1);
        return;
    }
    m_startHandle->move(trackX(static_cast<int32_t>(m_startingPoint)) + 27, 1);
    m_endHandle->move(m_endingPoint == UnsetPoint ? w - 54 : trackX(static_cast<int32_t>(m_endingPoint)), 1);
    m_playKnob->move(trackX(m_current) + KnobOffset, 0);
}

void PositionSlider::placeKnobOnFrame(int64_t frame)
{
    const int64_t upper = effectiveEnd() - 1;
    const int64_t lower = static_cast<int32_t>(m_startingPoint);
    // Never negative, even with no clip or an unset ending point.
    m_current = static_cast<int>(std::max<int64_t>(0, std::min(upper, std::max(lower, frame))));
    m_playKnob->move(m_frameCount > 0 ? trackX(m_current) + KnobOffset : KnobOffset, 0);
    emit valueChanged(m_current);
    update();
}

void PositionSlider::placeKnob(int x)
{
    placeKnobOnFrame(frameAt(x - 27));
}

void PositionSlider::moveStartHandle(int x)
{
    const int64_t v = frameAt(x - 27);
    m_startingPoint =
        static_cast<uint32_t>(std::max<int64_t>(0, std::min(effectiveEnd() - 1, std::max<int64_t>(v, 0))));
    emit startingHandleMoved(m_startingPoint);
    if (static_cast<int64_t>(m_startingPoint) > m_current)
        placeKnobOnFrame(m_startingPoint);
    m_startHandle->move(trackX(m_startingPoint) + 27, 1);
}

void PositionSlider::moveEndHandle(int x)
{
    const int64_t v = frameAt(x);
    const int64_t lower = static_cast<int64_t>(m_startingPoint) + 1;
    m_endingPoint =
        static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(m_frameCount, std::max(lower, v))));
    emit endingHandleMoved(m_endingPoint);
    if (static_cast<int64_t>(m_endingPoint) <= m_current)
        placeKnobOnFrame(static_cast<int64_t>(m_endingPoint) - 1);
    m_endHandle->move(trackX(m_endingPoint), 1);
}

bool PositionSlider::onKnob(const QPoint& p) const
{
    const QPoint k = m_playKnob->pos();
    if (p.x() < k.x() || p.x() > k.x() + KnobSize || p.y() < k.y() || p.y() > k.y() + KnobSize)
        return false;
    const int dx = p.x() - (k.x() + KnobSize / 2);
    const int dy = p.y() - (k.y() + KnobSize / 2);
    return dx * dx + dy * dy < KnobHitRadiusSquared;
}

bool PositionSlider::onKnobDisc(const QPoint& p) const
{
    // Measured from the pixel's centre, in half pixels: the disc is centred between pixels.
    const QPoint k = m_playKnob->pos();
    const int dx = 2 * (p.x() - (k.x() + KnobSize / 2)) + 1;
    const int dy = 2 * (p.y() - (k.y() + KnobSize / 2)) + 1;
    return dx * dx + dy * dy < 4 * KnobDiscRadius * KnobDiscRadius;
}

bool PositionSlider::onStartHandle(const QPoint& p) const
{
    const int x0 = m_startHandle->x();
    return insideTriangle(QPoint(x0, 0), QPoint(x0, HandleHeight), QPoint(x0 + HandleWidth, HandleHeight), p);
}

bool PositionSlider::onEndHandle(const QPoint& p) const
{
    const int x0 = m_endHandle->x();
    return insideTriangle(QPoint(x0 + HandleWidth, 0), QPoint(x0 + HandleWidth, HandleHeight),
                          QPoint(x0, HandleHeight), p);
}

void PositionSlider::mousePressEvent(QMouseEvent* event)
{
    // Another button pressed during a drag belongs to that drag: it starts nothing of its own.
    if (gestureInProgress())
        return;
    // Installed once: Qt keeps one entry per filter object.
    window()->installEventFilter(this);
    const QPoint p = event->pos();
    m_gestureButton = event->button();
    if (onEndHandle(p)) {
        m_endDragging = true;
        emit trimHandlePressed();
    } else if (onStartHandle(p) && !onKnobDisc(p)) {
        // The start handle lies under the knob: where it shows, beside the knob's disc, it is
        // the handle that is taken.
        m_startDragging = true;
        emit trimHandlePressed();
    } else if (onKnob(p)) {
        emit startScrolling();
        m_knobDragging = true;
        m_repeatTimer.start();
    } else if (onStartHandle(p)) {
        m_startDragging = true;
        emit trimHandlePressed();
    } else {
        placeKnob(p.x());
        m_knobDragging = m_startDragging = m_endDragging = false;
    }
}

void PositionSlider::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the drag's button held means its release was lost.
    if (gestureInProgress() && !(event->buttons() & m_gestureButton)) {
        endGesture();
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_knobDragging)
        placeKnob(event->x());
    else if (m_startDragging)
        moveStartHandle(event->x());
    else if (m_endDragging)
        moveEndHandle(event->x());
    QWidget::mouseMoveEvent(event);
}

void PositionSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of another button leaves the drag going.
    if (gestureInProgress() && event->button() != m_gestureButton)
        return;
    endGesture();
}

void PositionSlider::endGesture()
{
    if (m_knobDragging) {
        emit valueChanged(m_current);
        emit stopScrolling();
        m_repeatTimer.stop();
    }
    m_knobDragging = false;
    m_gestureButton = Qt::NoButton;
    endTrim();
}

void PositionSlider::endTrim()
{
    const bool trimming = m_startDragging || m_endDragging;
    m_startDragging = m_endDragging = false;
    if (trimming)
        emit trimHandleReleased();
}

void PositionSlider::focusOutEvent(QFocusEvent* event)
{
    // A release that went elsewhere (another window, a modal box) must still close the drag's
    // bracket, or the drag's group of commands never ends.
    endGesture();
    QWidget::focusOutEvent(event);
}

void PositionSlider::hideEvent(QHideEvent* event)
{
    endGesture();
    QWidget::hideEvent(event);
}

void PositionSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endGesture();
    QWidget::changeEvent(event);
}

bool PositionSlider::eventFilter(QObject* watched, QEvent* event)
{
    // The window blocked by a modal box or left for another one: the release will not come here.
    if (watched == window() &&
        (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate))
        endGesture();
    return QWidget::eventFilter(watched, event);
}

void PositionSlider::resizeEvent(QResizeEvent*)
{
    relayout();
}

void PositionSlider::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}

} // namespace Velora
