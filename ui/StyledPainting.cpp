#include "ui/StyledPainting.h"

#include <QPainter>
#include <QRect>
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

void drawRectEdges(QPainter* painter, const QRect& rect)
{
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomRight(), rect.bottomLeft());
    painter->drawLine(rect.bottomLeft(), rect.topLeft());
}

} // namespace Velora
