#pragma once

#include "media/AudioClock.h"

#include <cstdint>
#include <functional>

namespace Velora {

class AssetMetadata;
class AudioPlayback;

// When each frame of the preview's playback is due, without GL, a timer or a device: the
// caller gives the times (ms on one monotonic clock), the sound device's readings and the
// frames' presentation times, and runs the ticks it is told to.
//
// Each frame is due at its own presentation time (a variable frame rate included) on the clock
// that times playback: while the sound plays, the sound's, measured from the sound heard when
// playback started; without it, the wall clock's, from where the frame on show was due when the
// wall clock took over. The frames whose time the clock has passed are read and dropped. Frames
// follow each other by the difference of their presentation times, or by one average period
// where the times go back (a loop), are unknown, or jump further than a frame lasts (a seek).
class PlaybackSchedule
{
public:
    // At most two seconds of frames at a time: a host that slow is not played in step anyway.
    static constexpr int MaxDroppedAtOnce = 50;

    // One reading of the sound device: whether it plays, what it has played, whether its source
    // has run out (it may end before the picture), and what it still has queued.
    struct Sound
    {
        bool playing = false;
        double playedMs = 0.0;
        bool runOut = false;
        double queuedMs = 0.0;

        // The device as it is now; not playing without one.
        static Sound of(const AudioPlayback* audio);
    };
    // Reads the next frame, which the caller keeps (the one before is dropped), and gives its
    // presentation time in 100 ns (negative when unknown); false when there is none.
    using ReadFrame = std::function<bool(int64_t* timestamp)>;

    // One frame period in ms; 25 frames a second for a rate that is not a positive number.
    static float framePeriod(uint32_t numerator, uint32_t denominator);
    // A clip's average period: for a variable rate its average one, while its frames count at
    // its fast one.
    static float clipPeriod(const AssetMetadata& asset);
    // The timer's next interval: the period less the time the frame took and less how late
    // this tick came after its due time (negative when early); never negative.
    static float nextFrameInterval(float periodMs, double elapsedMs, double lateMs);

    // The clip's average period, as framePeriod gives it: how long a frame without a time of
    // its own lasts.
    void setPeriod(float periodMs) { m_period = periodMs; }
    float period() const { return m_period; }

    // Playback starts (playing) or pauses at nowMs: frame 0 of it goes with the sound the device
    // had played then, soundMs, after the frame on show (shownTimestamp, negative for none).
    void restart(double nowMs, double soundMs, int64_t shownTimestamp, bool playing);
    // The frame on show was replaced by a seek's: it is shown when the one it replaces was due.
    void frameSought(int64_t timestamp) { m_lastTimestamp = timestamp; }
    // No tick is armed any more (another clip).
    void unschedule() { m_scheduled = false; }

    // The ticks of playback, in this order. beginTick at the tick's start: whether the sound
    // times this tick (only once a first tick has set up the schedule).
    bool beginTick(double startMs, const Sound& sound);
    // The frames of the tick: those the clock has passed are read and dropped, and the one to be
    // shown next is read last.
    void readFrames(double startMs, bool bySound, const ReadFrame& read);
    // The interval in ms to the next tick, at nowMs, after a tick that started at startMs and
    // whose work took elapsedMs.
    float endTick(double startMs, double nowMs, double elapsedMs, bool bySound);
    // When the timer goes off: how many ms to wait yet for a frame the sound has not reached
    // (the sound's clock may run a little slower than the timer); 0 to tick now.
    double waitBeforeTick(double nowMs, const Sound& sound);

    // Frames read and not shown since playback last started, to catch up with the clock.
    int droppedFrames() const { return m_droppedFrames; }
    // Whether the frames of this playback are timed by the sound's clock yet.
    bool isTimedBySound() const { return m_soundLocked; }
    // The last interval endTick gave.
    float frameInterval() const { return m_frameInterval; }

private:
    // Takes a reading of the sound's clock; true while it times the frames.
    bool readSound(double nowMs, const Sound& sound);
    // Where this playback stands at nowMs on the clock that times it, in ms from frame 0's time.
    double playedMs(double nowMs, bool bySound) const;
    // Whether the clock has reached the time of the frame read last (m_dueTicks).
    bool isPastDue(double nowMs, bool bySound) const;
    // When the frame read last is due, in wall-clock ms.
    double nextFrameDue(double nowMs, bool bySound) const;
    // The place of a frame just read on the playback's time line.
    void frameRead(int64_t timestamp);

    float m_period = 40.0f;
    float m_frameInterval = 0.0f;
    bool m_scheduled = false;
    // Timing by the wall clock: when frame 0 of this playback is due on it, and whether the
    // sound timed the tick before (the wall clock then takes over where the sound left off).
    double m_wallAnchorMs = 0.0;
    bool m_wasTimedBySound = false;
    int m_droppedFrames = 0;
    // Timing by the sound: its clock, the sound's time at which frame 0 of this playback is due
    // (what had been heard when it started) and the last reading; when the frame read last is
    // due after frame 0 (100 ns), by the frames' presentation times, and the time of that frame.
    AudioClock m_soundClock;
    bool m_soundLocked = false;
    double m_soundAnchorMs = 0.0;
    double m_lastSoundMs = -1.0;
    double m_lastSoundChangeMs = 0.0;
    int64_t m_dueTicks = 0;
    int64_t m_lastTimestamp = -1;
};

} // namespace Velora
