/*
 * Turns a left click beside the handle into an immediate value change. Other buttons and presses
 * on the handle go to QSlider, which keeps its normal dragging.
 */
#include "ui/CustomSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace Velora {

void CustomSlider::mousePressEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() != Qt::LeftButton || handle.contains(event->pos())) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Announced first, so that the owner's about-to-change request precedes the new value.
    emit sliderPressed();
    const bool horizontal = orientation() == Qt::Horizontal;
    // Half the handle is kept free at both ends, so the handle's centre follows the click. With
    // width 100 and a 10-pixel handle, half is 5.5 and travel 89; x = 50 gives ratio 0.5, or 50 in
    // a 0 to 100 range.
    const double half = (horizontal ? handle.width() : handle.height()) * 0.5 + 0.5;
    const int span = horizontal ? width() : height();
    const int lowest = static_cast<int>(half);
    const int highest = static_cast<int>(span - half);
    int p = horizontal ? event->x() : height() - event->y();
    p = std::max(lowest, std::min(p, highest));
    const double travel = span - 2 * half;
    const double ratio = travel > 0 ? (p - half) / travel : 0.0;
    int value = static_cast<int>(minimum() + (maximum() - minimum()) * std::clamp(ratio, 0.0, 1.0));
    if (invertedAppearance())
        value = maximum() - value;
    setValue(value);
    event->accept();
}

} // namespace Velora
