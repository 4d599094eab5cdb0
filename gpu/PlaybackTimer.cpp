/*
 * Feeds clock readings, the sound's position and the measured drawing time to the schedule, and
 * turns the waits it returns into single-shot timer starts. beginDraw stores the start time and
 * the flags that readFrames, endWork and armNextTick go by, so it comes first in a draw.
 */
#include "gpu/PlaybackTimer.h"

#include "records/AssetMetadata.h"

namespace Velora {

PlaybackTimer::PlaybackTimer()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackTimer::onTimeout);
    m_clock.start();
}

void PlaybackTimer::restart(bool playing, int64_t shownTimestamp)
{
    m_playing = playing;
    m_schedule.restart(nowMs(), PlaybackSchedule::Sound::of(m_audio).playedMs, shownTimestamp, playing);
}

void PlaybackTimer::stop()
{
    m_timer.stop();
    m_schedule.unschedule();
    m_playing = false;
}

void PlaybackTimer::beginDraw(const AssetMetadata& asset, bool timed, bool playing)
{
    m_timed = timed;
    m_tick = playing && timed;
    if (timed)
        m_stopwatch.start();
    m_startMs = nowMs();
    m_schedule.setPeriod(PlaybackSchedule::clipPeriod(asset));
    m_bySound = m_tick && m_schedule.beginTick(m_startMs, PlaybackSchedule::Sound::of(m_audio));
}

void PlaybackTimer::readFrames(const PlaybackSchedule::ReadFrame& read)
{
    m_schedule.readFrames(m_startMs, m_bySound, read);
}

void PlaybackTimer::endWork()
{
    if (m_timed)
        m_stopwatch.stop();
}

void PlaybackTimer::armNextTick()
{
    if (m_tick)
        m_timer.start(
            int(m_schedule.endTick(m_startMs, nowMs(), m_stopwatch.elapsedMilliseconds(), m_bySound)));
}

void PlaybackTimer::onTimeout()
{
    if (m_playing) {
        const double wait = m_schedule.waitBeforeTick(nowMs(), PlaybackSchedule::Sound::of(m_audio));
        if (wait >= 1.0) {
            // int() drops the fraction, so the timeout can come a little early; it then asks the
            // schedule again, and a wait under 1 ms counts as due. With 5.7 ms left, the timer is
            // armed for 5.
            m_timer.start(int(wait));
            return;
        }
    }
    emit due();
}

} // namespace Velora
