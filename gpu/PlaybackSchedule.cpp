#include "gpu/PlaybackSchedule.h"

#include "libav/HundredNanoseconds.h"
#include "media/AudioPlayback.h"
#include "records/AssetMetadata.h"

#include <algorithm>
#include <cmath>

namespace Velora {

float PlaybackSchedule::framePeriod(uint32_t numerator, uint32_t denominator)
{
    const float rate = denominator ? float(numerator) / float(denominator) : 0.0f;
    // 0/0, 0/n and rates no clip has would divide by zero or stall playback.
    if (!std::isfinite(rate) || rate < 0.5f || rate > 1000.0f)
        return 40.0f;
    return 1000.0f / rate;
}

float PlaybackSchedule::clipPeriod(const AssetMetadata& asset)
{
    return framePeriod(asset.fpsNumerator, asset.fpsDenominator);
}

PlaybackSchedule::Sound PlaybackSchedule::Sound::of(const AudioPlayback* audio)
{
    Sound sound;
    if (audio) {
        sound.playing = audio->isPlaying();
        sound.playedMs = audio->playedMicroseconds() / 1000.0;
        sound.runOut = audio->hasRunOut();
        sound.queuedMs = audio->queuedMicroseconds() / 1000.0;
    }
    return sound;
}

float PlaybackSchedule::nextFrameInterval(float periodMs, double elapsedMs, double lateMs)
{
    const float interval = float(double(periodMs) - elapsedMs - lateMs);
    return interval > 0.0f ? interval : 0.0f;
}

void PlaybackSchedule::restart(double nowMs, double soundMs, int64_t shownTimestamp, bool playing)
{
    m_scheduled = false;
    // The sound's clock stands still while paused.
    m_soundClock.reset();
    m_soundLocked = false;
    m_soundAnchorMs = m_lastSoundMs = soundMs;
    m_lastSoundChangeMs = nowMs;
    m_dueTicks = 0;
    m_lastTimestamp = shownTimestamp;
    if (playing)
        m_droppedFrames = 0;
}

bool PlaybackSchedule::readSound(double nowMs, const Sound& sound)
{
    if (!sound.playing)
        return m_soundLocked = false;
    // The sound times the frames once it moves: until then the device is still starting.
    if (sound.playedMs != m_lastSoundMs) {
        m_soundClock.addReading(nowMs, sound.playedMs);
        m_lastSoundMs = sound.playedMs;
        m_lastSoundChangeMs = nowMs;
    }
    // Sound that has run out times the frames only while the device still plays what was
    // queued of it.
    if (sound.runOut && (sound.queuedMs <= 0.0 || nowMs - m_lastSoundChangeMs > AudioClock::MaxAheadMs))
        return m_soundLocked = false;
    return m_soundLocked = m_soundClock.isValid();
}

bool PlaybackSchedule::beginTick(double startMs, const Sound& sound)
{
    return m_scheduled && readSound(startMs, sound);
}

int PlaybackSchedule::framesBehind(double nowMs) const
{
    return int(std::floor((nowMs - m_tickDueMs) / m_period));
}

bool PlaybackSchedule::isPastDue(double nowMs) const
{
    return m_soundClock.at(nowMs) - m_soundAnchorMs >= m_dueTicks / 1e4;
}

double PlaybackSchedule::nextFrameDue(double nowMs) const
{
    if (!m_soundLocked)
        return m_tickDueMs;
    // In wall-clock time: the sound's time of the next frame, less how far the sound is ahead.
    return nowMs + (m_soundAnchorMs + m_dueTicks / 1e4) - m_soundClock.at(nowMs);
}

void PlaybackSchedule::frameRead(int64_t timestamp)
{
    const int64_t step = timestamp - m_lastTimestamp;
    const double ticksPerMs = double(HundredNsPerSecond) / 1000.0;
    const int64_t longest =
        std::max<int64_t>(HundredNsPerSecond, int64_t(double(m_period) * 10.0 * ticksPerMs));
    const bool follows = m_lastTimestamp >= 0 && timestamp >= 0 && step > 0 && step <= longest;
    m_dueTicks += follows ? step : int64_t(std::llround(double(m_period) * ticksPerMs));
    m_lastTimestamp = timestamp;
}

void PlaybackSchedule::readFrames(double startMs, bool bySound, const ReadFrame& read)
{
    int64_t timestamp = -1;
    if (m_scheduled && !bySound) {
        // Whole periods behind (a slow grade, a busy host): the frames the clock has passed are
        // decoded and dropped, not graded and shown late.
        const int behind = framesBehind(startMs);
        for (int i = 0; i < behind && i < MaxDroppedAtOnce; ++i) {
            if (!read(&timestamp))
                break;
            frameRead(timestamp);
            ++m_droppedFrames;
            m_tickDueMs += m_period;
        }
    }
    bool shown = read(&timestamp);
    if (shown)
        frameRead(timestamp);
    // By the sound, each frame has its presentation time: the frames whose time the sound has
    // passed already are dropped likewise.
    for (int i = 0; bySound && shown && i < MaxDroppedAtOnce && isPastDue(startMs); ++i) {
        ++m_droppedFrames;
        shown = read(&timestamp);
        if (shown)
            frameRead(timestamp);
    }
}

float PlaybackSchedule::endTick(double startMs, double nowMs, double elapsedMs, bool bySound)
{
    if (bySound) {
        m_frameInterval = float(std::max(nextFrameDue(nowMs) - nowMs, 0.0));
        m_tickDueMs = startMs + m_period;
        return m_frameInterval;
    }
    // Ticks keep to a schedule of whole periods, so that the timer's whole milliseconds and
    // its lateness do not add up over a long clip; a tick more than a period off starts anew.
    double late = m_scheduled ? startMs - m_tickDueMs : 0.0;
    if (late <= -m_period || late > m_period)
        late = 0.0;
    m_frameInterval = nextFrameInterval(m_period, elapsedMs, late);
    m_tickDueMs = startMs - late + m_period;
    m_scheduled = true;
    return m_frameInterval;
}

double PlaybackSchedule::waitBeforeTick(double nowMs, const Sound& sound)
{
    if (!m_scheduled || !readSound(nowMs, sound))
        return 0.0;
    const double early = nextFrameDue(nowMs) - nowMs;
    return early >= 1.0 ? early : 0.0;
}

} // namespace Velora
