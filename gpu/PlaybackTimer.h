#pragma once

#include "gpu/PlaybackSchedule.h"
#include "records/Stopwatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

namespace Velora {

class AssetMetadata;
class AudioPlayback;

// The preview's frame timer, run by a PlaybackSchedule against a monotonic clock and the
// sound's device: a precise single-shot timer that says when the next draw of playback is due,
// a tick at a time. A draw brackets its work with beginDraw and endWork, reads its frames
// through readFrames, and arms the next tick with armNextTick. GUI thread only.
class PlaybackTimer : public QObject
{
    Q_OBJECT

public:
    PlaybackTimer();

    // The sound whose clock times the frames while it plays; null for the wall clock.
    void setAudioPlayback(const AudioPlayback* audio) { m_audio = audio; }
    const PlaybackSchedule& schedule() const { return m_schedule; }
    bool isActive() const { return m_timer.isActive(); }

    // Playback starts (playing) or pauses, after the frame on show (its presentation time in
    // 100 ns, negative for none): frame 0 of it goes with the sound heard now.
    void restart(bool playing, int64_t shownTimestamp);
    // Another clip: no tick armed for the last one may come.
    void stop();
    void frameSought(int64_t timestamp) { m_schedule.frameSought(timestamp); }

    // A draw of the clip's frame: timed ones are measured, and those of playback are ticks.
    void beginDraw(const AssetMetadata& asset, bool timed, bool playing);
    void readFrames(const PlaybackSchedule::ReadFrame& read);
    void endWork();
    // After a tick of playback, the timer for the next one.
    void armNextTick();

Q_SIGNALS:
    // The next draw of playback is due.
    void due();

private:
    void onTimeout();
    double nowMs() const { return m_clock.nsecsElapsed() / 1e6; }

    QTimer m_timer;
    QElapsedTimer m_clock;
    Stopwatch m_stopwatch;
    PlaybackSchedule m_schedule;
    const AudioPlayback* m_audio = nullptr;
    bool m_playing = false;
    // The draw running: measured, a tick of playback, when it started, and whether the sound
    // times it.
    bool m_timed = false;
    bool m_tick = false;
    double m_startMs = 0.0;
    bool m_bySound = false;
};

} // namespace Velora
