/*
 * Turns a run's numbers into the short translated texts of its clock, in whole units only.
 * remainingText estimates the time left from the average so far and hands it to durationText,
 * unless it falls outside one day.
 */
#include "render/RenderClock.h"

#include <QCoreApplication>

namespace Velora {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("Velora::VLRenderer", text);
}

} // namespace

QString RenderClock::speedText(float framesPerSecond)
{
    return QString::number(double(framesPerSecond), 'f', 0) + translated(" fps");
}

// The smaller unit is dropped, not rounded: 5400000 ms (90 minutes) gives "1 hour", and 59 seconds
// give "0 min".
QString RenderClock::durationText(qint64 milliseconds)
{
    const qint64 hours = milliseconds / 3600000;
    const qint64 minutes = (milliseconds % 3600000) / 60000;
    if (hours > 0)
        return QString::number(hours) + translated(hours == 1 ? " hour" : " hours");
    return QString::number(minutes) + translated(minutes <= 1 ? " min" : " mins");
}

QString RenderClock::remainingText(qint64 elapsed, int value, int max, float framesPerSecond)
{
    // Avoids a division by zero before the first frame. With 60000 ms for 100 of 400 frames, 600
    // ms a frame times 300 left is 180000 ms, "3 mins".
    const qint64 done = value == 0 ? 1 : value;
    const qint64 left = qint64(max) - value;
    // 64 bits: hours of elapsed time times many frames left overflow 32.
    const qint64 remaining = (elapsed / done) * left;
    if (remaining >= 0 && remaining < Day)
        return durationText(remaining);
    // The average gave no usable time, so the current speed decides whether a day or more is left.
    if (float(left) / framesPerSecond * 1000.0f >= float(Day))
        return translated("24+ hours");
    return translated("? min");
}

} // namespace Velora
