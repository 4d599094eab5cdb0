#pragma once

#include <QByteArray>
#include <QProcess>

namespace Velora::Test {

// Records what the null sink of the test command plays, as 16-bit stereo at the sink's rate.
class SinkRecorder
{
public:
    static constexpr int Rate = 48000;
    // A sample this far from zero is sound; the null sink's silence is all zeros.
    static constexpr int Loud = 1000;

    // Whether the test command's sound server answers (scripts/start-audio.sh).
    static bool serverRuns();

    SinkRecorder();
    ~SinkRecorder();
    // Whether the recorder runs and its first bytes (the sink's silence) have come.
    bool started();
    // Waits until the recording holds the frames of sound from its first loud sample on.
    bool waitForSound(int frames);
    // Ends the recording and gives what was recorded.
    QByteArray stop();

private:
    // The frames recorded from the first loud sample on.
    int soundFrames() const;

    QProcess m_process;
    QByteArray m_recorded;
};

} // namespace Velora::Test
