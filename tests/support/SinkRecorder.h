#pragma once

#include <QByteArray>
#include <QProcess>

namespace Velora::Test {

// Records what the null sink of the test command plays, as 16-bit stereo at the sink's rate.
class SinkRecorder
{
public:
    static constexpr int Rate = 48000;

    // Whether the test command's sound server answers (scripts/start-audio.sh).
    static bool serverRuns();

    SinkRecorder();
    ~SinkRecorder();
    bool started();
    // Ends the recording and gives what was recorded.
    QByteArray stop();

private:
    QProcess m_process;
};

} // namespace Velora::Test
