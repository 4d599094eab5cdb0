/*
 * Draws PE_Widget through the widget's own style; a QPainter on a widget works only during its
 * paintEvent.
 */
#include "ui/StyledPainting.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace Velora {

void paintStyledBackground(QWidget* widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

} // namespace Velora
