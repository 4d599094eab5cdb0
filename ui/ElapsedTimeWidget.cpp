#include "ui/ElapsedTimeWidget.h"

#include "ui/StyledPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace Velora {

namespace {

const char* const NoTime = "00:00:00:00";

} // namespace

ElapsedTimeWidget::ElapsedTimeWidget(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(126);
    setMinimumHeight(24);
    std::snprintf(m_text.data(), m_text.size(), "%s", NoTime);
}

QString ElapsedTimeWidget::text() const
{
    return QLatin1String(m_noRate ? NoTime : m_text.data());
}

void ElapsedTimeWidget::setTime(uint frame, float framesPerSecond)
{
    // No rate (or not a number, or negative): the fixed text.
    if (!(framesPerSecond > 0.0f)) {
        const bool showedTime = !m_noRate;
        m_noRate = true;
        if (showedTime)
            update();
        return;
    }
    m_noRate = false;
    // 64-bit and capped, so that a huge frame at a slow rate cannot overflow the conversion.
    const float ms = std::min((1000.0f / framesPerSecond) * static_cast<float>(frame), 9.0e18f);
    const int64_t elapsed = static_cast<int64_t>(ms);
    // Hours are not wrapped at a day: a clip 25 hours in reads 25, not 1.
    const long long hours = static_cast<long long>(elapsed / 3600000);
    const int minutes = static_cast<int>((elapsed / 60000) % 60);
    const int seconds = static_cast<int>((elapsed / 1000) % 60);
    // Below one frame a second there is no frame within the second to count.
    const int64_t perSecond = framesPerSecond < 1.0e9f ? static_cast<int64_t>(framesPerSecond) : 1000000000;
    const int frames = perSecond > 0 ? static_cast<int>(frame % perSecond) : 0;
    if (framesPerSecond < 100.0f)
        std::snprintf(m_text.data(), m_text.size(), "%02lld:%02d:%02d:%02d", hours, minutes, seconds,
                      frames % 100);
    else
        std::snprintf(m_text.data(), m_text.size(), "%02lld:%02d:%02d:%03d", hours, minutes, seconds,
                      frames % 1000);
    update();
}

void ElapsedTimeWidget::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}

} // namespace Velora
