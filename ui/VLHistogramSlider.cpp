/*
 * Shows a strip with three arrow handles and turns drags on them into black, mid and white values.
 * A press picks one handle by its triangle, each move then rewrites the values, places the labels
 * to match and emits valuesChanged, and a release ends the drag. Values are held as fractions of
 * the handles' travel, and m_scale converts between them and pixels in both directions. setValues
 * moves the handles without emitting anything.
 */
#include "ui/VLHistogramSlider.h"

#include "records/WidgetImages.h"
#include "ui/StyledPainting.h"
#include "ui/TriangleHitTest.h"

#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace Velora {

namespace {

constexpr int SliderWidth = 358;
constexpr int SliderHeight = 19;
constexpr int HandleWidth = 30;
constexpr int HandleHeight = 18;
constexpr int TipOffset = 15;
constexpr double MinGap = 0.01;

// Levels outside 0..1 (or not numbers) are kept, but their handle stays on the strip.
float onStrip(float value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0; 1.4 gives 1.
    // The cast to int in placeHandles thus gets a number it can hold.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

} // namespace

VLHistogramSlider::VLHistogramSlider(QWidget* parent) : QWidget(parent)
{
    registerWidgetImages();
    setFixedSize(SliderWidth, SliderHeight);
    setStyleSheet(QStringLiteral("background-image:url(:/images/level_slider_bg);"));
    for (Handle* handle : {&m_blackHandle, &m_midHandle, &m_whiteHandle}) {
        handle->label = new QLabel(this);
        handle->label->setFixedSize(HandleWidth, HandleHeight);
        handle->label->setStyleSheet(QStringLiteral("background-image:url(:/images/level_arrow);"));
    }
    // The value of one pixel of handle travel: 1 / (358 - 30) = 1/328. It must be set before
    // placeHandles, which divides by it.
    m_scale = 1.0f / static_cast<float>(width() - HandleWidth);
    placeHandles();
}

void VLHistogramSlider::setValues(const HistogramSliderData& values)
{
    m_black = values.black;
    m_mid = values.mid;
    m_white = values.white;
    placeHandles();
}

int VLHistogramSlider::handleX(int handle) const
{
    const Handle* handles[] = {&m_blackHandle, &m_midHandle, &m_whiteHandle};
    return handles[handle]->label->x();
}

void VLHistogramSlider::placeHandles()
{
    m_blackHandle.label->move(static_cast<int>(onStrip(m_black) / m_scale), 1);
    m_midHandle.label->move(static_cast<int>(onStrip(m_mid) / m_scale), 1);
    m_whiteHandle.label->move(static_cast<int>(onStrip(m_white) / m_scale), 1);
}

bool VLHistogramSlider::hits(const Handle& handle, const QPoint& point) const
{
    const int x0 = handle.label->x();
    return insideTriangle(QPoint(x0 + TipOffset, 0), QPoint(x0, height()), QPoint(x0 + HandleWidth, height()),
                          point);
}

void VLHistogramSlider::mousePressEvent(QMouseEvent* event)
{
    // Handles can overlap; the first one hit in the order black, mid, white takes the drag.
    for (Handle* handle : {&m_blackHandle, &m_midHandle, &m_whiteHandle}) {
        if (hits(*handle, event->pos())) {
            handle->dragging = true;
            emit sliderPressed();
            return;
        }
    }
    m_blackHandle.dragging = m_midHandle.dragging = m_whiteHandle.dragging = false;
}

void VLHistogramSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_whiteHandle.dragging && !m_midHandle.dragging && !m_blackHandle.dragging)
        return;
    // Mid's relative place between black and white, taken before either moves so that it can be
    // kept. From 0, 0.5 and 1 the ratio is 0.5, and white dragged to 0.8 brings mid to 0.4. When
    // white is not above black the ratio is 0, which avoids a division by zero and puts mid on
    // black.
    const float ratio = m_white - m_black > 0.0f ? (m_mid - m_black) / (m_white - m_black) : 0.0f;
    const float v = (static_cast<float>(event->x()) - TipOffset) * m_scale;
    if (m_whiteHandle.dragging) {
        m_white = v;
        if (static_cast<double>(v) <= static_cast<double>(m_mid) + MinGap)
            m_white = static_cast<float>(static_cast<double>(m_mid) + MinGap);
        if (m_white >= 1.0f)
            m_white = 1.0f;
        m_mid = (m_white - m_black) * ratio + m_black;
    } else if (m_midHandle.dragging) {
        m_mid = v;
        if (static_cast<double>(v) >= static_cast<double>(m_white) - MinGap)
            m_mid = static_cast<float>(static_cast<double>(m_white) - MinGap);
        // This lower stop comes last, so it wins when black and white are less than 0.02 apart.
        if (static_cast<double>(m_mid) <= static_cast<double>(m_black) + MinGap)
            m_mid = static_cast<float>(static_cast<double>(m_black) + MinGap);
    } else {
        m_black = v;
        if (static_cast<double>(v) >= static_cast<double>(m_mid) - MinGap)
            m_black = static_cast<float>(static_cast<double>(m_mid) - MinGap);
        if (m_black <= 0.0f)
            m_black = 0.0f;
        m_mid = (m_white - m_black) * ratio + m_black;
    }
    placeHandles();
    emit valuesChanged(values());
}

void VLHistogramSlider::mouseReleaseEvent(QMouseEvent*)
{
    m_blackHandle.dragging = m_midHandle.dragging = m_whiteHandle.dragging = false;
}

void VLHistogramSlider::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}

} // namespace Velora
