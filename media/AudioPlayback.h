#pragma once

#include "media/AudioFormatConverter.h"
#include "records/Stopwatch.h"

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioOutput;
class QIODevice;

namespace Velora {

class SequenceItem;
class SourceReader;

// Plays the current clip's sound: decoded packets from the viewer's reader are pushed into a
// QAudioOutput in push mode on the default output device by its own precise single-shot timer:
// each tick tops up a quarter of a second queued ahead of the device, which once reached is one
// packet per tick, the device's buffer setting the pace once it is full. A clip without sound,
// or a host without an output device, is silence. GUI thread only: the reader is shared with the
// preview on the same thread.
class AudioPlayback : public QObject
{
    Q_OBJECT

public:
    explicit AudioPlayback(SourceReader* reader);
    ~AudioPlayback() override;

    // Sets up the output for the item's asset; the caller has reset the playback before.
    void currentItemChanged(SequenceItem* item);
    // Back to no output and paused.
    void reset();

    bool isPaused() const { return m_paused; }
    // Sound is going out to a device.
    bool isPlaying() const { return m_output && !m_paused; }
    // The reader had no more sound at the last tick (the end of the clip's sound, until the
    // picture loops it back to the start).
    bool hasRunOut() const { return m_runOut; }
    // Null when there is none (no clip with sound, no device).
    QAudioOutput* output() const { return m_output.get(); }
    // What the device plays, and what the clip's samples are converted from.
    const QAudioFormat& format() const { return m_format; }
    const QAudioFormat& sourceFormat() const { return m_converter.from(); }
    float interval() const { return m_interval; }
    int packetMs() const { return m_packetMs; }
    bool isTimerActive() const { return m_timer.isActive(); }
    // The sound the device has played since the set-up, in microseconds: what it took, less
    // what still waits in its buffer.
    qint64 playedMicroseconds() const;
    // Sound the device has taken and not played yet.
    qint64 queuedMicroseconds() const;

    // Milliseconds to the next tick: the packet's duration less the time since the last tick
    // ended, never negative.
    static float nextInterval(int packetMs, float gapMs);

public Q_SLOTS:
    void render();
    void setPlayState(bool paused);
    void handleStateChanged(QAudio::State state);

private:
    // The reader's next packet into pending, converted to the device's format; false for none.
    bool takeNextPacket();

    SourceReader* m_reader;
    // A child too, so that it keeps this object's thread.
    std::unique_ptr<QAudioOutput> m_output;
    QIODevice* m_device = nullptr;
    // The part of the last packet the device has not taken yet, already in the device's format.
    QByteArray m_pending;
    bool m_paused = true;
    Stopwatch m_stopwatch;
    float m_interval = 0.0f;
    QAudioFormat m_format;
    AudioFormatConverter m_converter;
    int m_packetMs = -1;
    bool m_runOut = false;
    // The device error logged during this playback.
    QAudio::Error m_loggedError = QAudio::NoError;
    QTimer m_timer;
};

} // namespace Velora
