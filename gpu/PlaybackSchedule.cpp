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
    m_soundLocked = m_wasTimedBySound = false;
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
    const bool bySound = m_scheduled && readSound(startMs, sound);
    // The wall clock takes over with the frame on show due now: at the first tick, and where
    // the sound stops timing the frames (it ran out, or the device stopped).
    if (!bySound && (!m_scheduled || m_wasTimedBySound))
        m_wallAnchorMs = startMs - double(m_dueTicks) / 1e4;
    m_wasTimedBySound = bySound;
    return bySound;
}

double PlaybackSchedule::playedMs(double nowMs, bool bySound) const
{
    return bySound ? m_soundClock.at(nowMs) - m_soundAnchorMs : nowMs - m_wallAnchorMs;
}

bool PlaybackSchedule::isPastDue(double nowMs, bool bySound) const
{
    return playedMs(nowMs, bySound) >= double(m_dueTicks) / 1e4;
}

double PlaybackSchedule::nextFrameDue(double nowMs, bool bySound) const
{
    // In wall-clock time: the frame's time on the playback's clock, less how far that clock is.
    return nowMs + double(m_dueTicks) / 1e4 - playedMs(nowMs, bySound);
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
    bool shown = read(&timestamp);
    if (shown)
        frameRead(timestamp);
    // The frames whose time the clock has passed already (a slow grade, a busy host) are read and
    // dropped, not graded and shown late; from the first tick on.
    for (int i = 0; m_scheduled && shown && i < MaxDroppedAtOnce && isPastDue(startMs, bySound); ++i) {
        ++m_droppedFrames;
        shown = read(&timestamp);
        if (shown)
            frameRead(timestamp);
    }
}

float PlaybackSchedule::endTick(double startMs, double nowMs, double elapsedMs, bool bySound)
{
    // The frame read now is drawn at the next tick: that tick comes when it is due.
    m_frameInterval = bySound
                          ? float(std::max(nextFrameDue(nowMs, true) - nowMs, 0.0))
                          : nextFrameInterval(float(nextFrameDue(startMs, false) - startMs), elapsedMs, 0.0);
    m_scheduled = true;
    return m_frameInterval;
}

double PlaybackSchedule::waitBeforeTick(double nowMs, const Sound& sound)
{
    if (!m_scheduled || !readSound(nowMs, sound))
        return 0.0;
    const double early = nextFrameDue(nowMs, true) - nowMs;
    return early >= 1.0 ? early : 0.0;
}

} // namespace Velora
