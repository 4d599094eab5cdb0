/*
 * Keeps a knob's pixel position and a radius-and-angle value in step, in both directions. setData
 * goes from value to pixels and emits nothing; a drag goes from pixels to value and emits
 * knobHasMoved on each move. A press on the knob starts the drag and emits knobWasPressed first,
 * while a press on the corner reset button recentres the knob. Angles are negated both ways
 * because widget y grows downwards.
 */
#include "ui/VLColorWheel.h"

#include "records/WidgetImages.h"
#include "ui/StyledPainting.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Velora {

namespace {

constexpr int WheelSize = 116;
constexpr float CentreF = 58.4f;
// The centre is a float constant; where the placement runs in double it is that float widened.
constexpr double Centre = static_cast<double>(CentreF);
// A radius of 1.0 is drawn 48 pixels from the centre, while a drag beyond that distance is pulled
// back to 49.
constexpr double UnitRadius = 48.0;
constexpr double DragLimit = 49.0;
constexpr int KnobHitRadius = 8;
constexpr int ResetRadius = 10;

// Truncation toward zero of a pixel coordinate that is finite and near the widget.
int pixel(double v)
{
    return static_cast<int>(v);
}

} // namespace

VLColorWheel::VLColorWheel(QWidget* parent) : QWidget(parent)
{
    registerWidgetImages();
    m_knobImage.load(QStringLiteral(":/images/color_knob"));
    m_resetReleasedImage.load(QStringLiteral(":/images/reset_released"));
    m_resetPressedImage.load(QStringLiteral(":/images/reset_pressed"));
    m_backgroundImage.load(QStringLiteral(":/images/color_wheels_bg"));
    resize(WheelSize, WheelSize);
    setFixedSize(WheelSize, WheelSize);
    setData(ColorWheelData{0.0, 0.0});
}

void VLColorWheel::setData(const ColorWheelData& data)
{
    // A value that is not a number shows at the centre; the value itself is kept as given.
    double r = std::isnan(data.radius) ? 0.0 : std::clamp(data.radius * UnitRadius, 0.0, UnitRadius);
    const double a = std::isfinite(data.theta) ? -data.theta : 0.0;
    if (!std::isfinite(data.theta))
        r = 0.0;
    // Radius 0.5 at theta pi/2 gives r = 24 and a = -pi/2, so the knob lands at (58, 34), straight
    // above the centre.
    m_knobX = pixel(Centre + std::cos(a) * r);
    m_knobY = pixel(Centre + std::sin(a) * r);
    m_value = data;
    update();
}

// Unlike setData this reports the new value, since here the change comes from the user.
void VLColorWheel::resetKnob()
{
    m_knobX = pixel(Centre);
    m_knobY = pixel(Centre);
    m_value = ColorWheelData{0.0, 0.0};
    emit knobHasMoved(m_value);
    update();
}

void VLColorWheel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() != Qt::LeftButton)
        return;
    const int x = event->pos().x();
    const int y = event->pos().y();
    const int kdx = m_knobX - x;
    const int kdy = m_knobY - y;
    if (std::abs(kdx) <= KnobHitRadius && std::abs(kdy) <= KnobHitRadius &&
        kdx * kdx + kdy * kdy <= KnobHitRadius * KnobHitRadius) {
        m_dragging = true;
        emit knobWasPressed();
    }
    // The reset button is hit inside a circle of radius 10 centred at (10, 106) in the 116-pixel
    // widget; paintEvent draws its image from y = 96 down.
    const int cy = height() - ResetRadius;
    const int rdx = ResetRadius - x;
    const int rdy = cy - y;
    if (x >= 0 && x <= 2 * ResetRadius && std::abs(rdy) <= ResetRadius &&
        rdx * rdx + rdy * rdy <= ResetRadius * ResetRadius) {
        m_resetPressed = true;
        emit resetValue(100);
        resetKnob();
    }
}

void VLColorWheel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragging)
        return;
    m_knobX = event->pos().x();
    m_knobY = event->pos().y();
    float dx = static_cast<float>(m_knobX) - CentreF;
    float dy = static_cast<float>(m_knobY) - CentreF;
    const float angle = std::atan2(dy, dx);
    // A pointer at (158, 58) is 99 whole pixels out, so the knob goes to (107, 58); the radius,
    // measured again from that pixel, is 48.6 / 48, about 1.01.
    if (static_cast<int>(std::sqrt(dx * dx + dy * dy)) > static_cast<int>(UnitRadius)) {
        m_knobX = pixel(Centre + std::cos(static_cast<double>(angle)) * DragLimit);
        m_knobY = pixel(Centre + std::sin(static_cast<double>(angle)) * DragLimit);
        dx = static_cast<float>(m_knobX) - CentreF;
        dy = static_cast<float>(m_knobY) - CentreF;
    }
    m_value.radius = static_cast<double>(std::sqrt(dx * dx + dy * dy) / static_cast<float>(UnitRadius));
    m_value.theta = -static_cast<double>(std::atan2(dy, dx));
    emit knobHasMoved(m_value);
    update();
}

void VLColorWheel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Releasing another button while the left one is still held does not end the drag.
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_resetPressed = false;
    update();
}

void VLColorWheel::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, m_backgroundImage);
    painter.drawImage(m_knobX - 6, m_knobY - 6, m_knobImage);
    painter.drawImage(0, height() - 2 * ResetRadius,
                      m_resetPressed ? m_resetPressedImage : m_resetReleasedImage);
}

} // namespace Velora
