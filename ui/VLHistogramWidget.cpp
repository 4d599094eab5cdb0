/*
 * Paints three overlaid colour curves from 512 counts per channel, plus narrow bars at the sides
 * for the first and last bin. The counts live in this widget but are filled from outside through
 * the pointers of binArrays(). needLevelsUpdate only schedules a repaint, and the paint event
 * reads what the arrays hold at that moment.
 */
#include "ui/VLHistogramWidget.h"

#include "records/WidgetImages.h"
#include "ui/StyledPainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Velora {

namespace {

constexpr float CountsPerPixel = 180.0f;
constexpr float CurveTop = 117.0f;
constexpr double BarTop = 118.0;

} // namespace

VLHistogramWidget::VLHistogramWidget(QWidget* parent) : QWidget(parent)
{
    registerWidgetImages();
    setFixedSize(358, 119);
    setStyleSheet(QStringLiteral("background-image:url(:/images/histogram_bg);"));
    for (int c = 0; c < 3; ++c)
        m_channels[c] = m_counts[c].data();
}

void VLHistogramWidget::needLevelsUpdate()
{
    update();
}

void VLHistogramWidget::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const int w = width();
    const int h = height();
    // Leaves 16 pixels free on each side for the end bars: (358 - 32) / 512 is about 0.64 pixels a
    // bin.
    const double step = (w - 32) / 512.0;
    for (int c = 0; c < 3; ++c) {
        const uint32_t* counts = m_channels[c];
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setOpacity(0.5);
        painter.setPen(QPen(colours[c], 1));
        painter.setBrush(colours[c]);
        QPainterPath path(QPointF(15, h + 4));
        path.lineTo(16 + 512 * step, h + 4);
        // Runs from right to left, back along the base line just drawn, so that the path closes
        // into a filled shape. A count of 1800 rises 10 pixels.
        for (int i = Bins - 3; i >= 2; --i) {
            float level = static_cast<float>(counts[i]) / CountsPerPixel;
            if (level >= CurveTop + 1.0f)
                level = CurveTop;
            path.lineTo(16 + i * step, h - level - 1);
        }
        path.lineTo(15, h);
        path.closeSubpath();
        painter.drawPath(path);

        // The end bins use a twentieth of the curve's scale, so 36000 counts make a bar of 10
        // pixels.
        const double lo = std::min(counts[0] / 20.0 / CountsPerPixel, BarTop);
        const double hi = std::min(counts[Bins - 1] / 20.0 / CountsPerPixel, BarTop);
        if (lo == 0.0 && hi == 0.0)
            continue;
        painter.setOpacity(1.0);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (lo != 0.0)
            painter.drawRect(QRectF(2 + 4 * c, h, 3, -lo));
        if (hi != 0.0)
            painter.drawRect(QRectF(w - 14 + 4 * c, h, 3, -hi));
    }
}

} // namespace Velora
