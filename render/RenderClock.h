#pragma once

#include <QString>
#include <QtGlobal>

namespace Velora {

// The texts of the render page's clock: speed, elapsed and remaining time of a run.
class RenderClock
{
public:
    static constexpr qint64 Day = 86400000;

    // Frames a second, without decimals.
    static QString speedText(float framesPerSecond);
    // Hours when there is at least one, else minutes.
    static QString durationText(qint64 milliseconds);
    // The time left when value of max frames took elapsed milliseconds at the speed.
    static QString remainingText(qint64 elapsed, int value, int max, float framesPerSecond);
};

} // namespace Velora
