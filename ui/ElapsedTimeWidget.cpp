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

// A rate as a fraction, so that frames fall into seconds without the float's rounding: the
// clip's 30000/1001 reaches the widget as a float a little off, which would put frame 30 (1.001 s)
// at 1.000 s. A rate within four float steps of n x 1000/1001 is taken as that; any other as
// the hundred-thousandths it rounds to (29.97, 23.98, 12.5).
struct Fraction
{
    int64_t numerator;
    int64_t denominator;
};

Fraction fractionOf(float framesPerSecond)
{
    const double rate = framesPerSecond;
    const double ntsc = std::round(rate * 1.001);
    if (ntsc >= 1.0 && std::abs(rate - ntsc * 1000.0 / 1001.0) <= 2.5e-7 * rate)
        return {static_cast<int64_t>(ntsc) * 1000, 1001};
    constexpr int64_t Parts = 100000;
    // Slower than the fraction can say, and faster than any clip: the nearest it can.
    const double clamped = std::clamp(rate, 1.0 / Parts, 1.0e9);
    return {std::max<int64_t>(1, std::llround(clamped * Parts)), Parts};
}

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
    const Fraction rate = fractionOf(framesPerSecond);
    // The frame's time truncated to the millisecond, and its second.
    const int64_t elapsed = static_cast<int64_t>(frame) * 1000 * rate.denominator / rate.numerator;
    const int64_t second = elapsed / 1000;
    // Hours are not wrapped at a day: a clip 25 hours in reads 25, not 1.
    const long long hours = static_cast<long long>(elapsed / 3600000);
    const int minutes = static_cast<int>((elapsed / 60000) % 60);
    const int seconds = static_cast<int>(second % 60);
    // The frames shown since that second began (0 to 29 at 29.97 frames a second, as non-drop
    // timecode counts them), so that the time never goes back from one frame to the next.
    const int64_t firstOfSecond = (second * rate.numerator + rate.denominator - 1) / rate.denominator;
    const int frames = static_cast<int>(std::clamp<int64_t>(frame - firstOfSecond, 0, 999));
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
