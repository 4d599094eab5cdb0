/*
 * Runs parec as a child process and gathers its raw output in m_recorded. started(),
 * waitForSound() and stop() each drain the process's pipe into that one buffer, so nothing read
 * earlier is lost. Call started() before playing, so that the beginning of the sound is captured.
 */
#include "tests/support/SinkRecorder.h"

#include "tests/support/EventWait.h"

#include <QTest>

#include <cstdlib>

namespace Velora::Test {

bool SinkRecorder::serverRuns()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // waitForFinished() is also false when pactl cannot be started at all.
    return pactl.waitForFinished(EventWaitMs) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

SinkRecorder::SinkRecorder()
{
    m_process.start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                     QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
}

SinkRecorder::~SinkRecorder()
{
    stop();
}

bool SinkRecorder::started()
{
    if (!m_process.waitForStarted(EventWaitMs))
        return false;
    // A running process may not be connected to the sink yet; only its first bytes show that it
    // records. qWaitFor keeps the event loop going meanwhile.
    return QTest::qWaitFor(
        [this] {
            m_recorded += m_process.readAllStandardOutput();
            return !m_recorded.isEmpty();
        },
        EventWaitMs);
}

bool SinkRecorder::waitForSound(int frames)
{
    return QTest::qWaitFor(
        [this, frames] {
            m_recorded += m_process.readAllStandardOutput();
            return soundFrames() >= frames;
        },
        EventWaitMs);
}

QByteArray SinkRecorder::stop()
{
    // The destructor calls this again after an explicit stop(); the check then skips ending the
    // process twice.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(EventWaitMs);
    }
    // Takes what parec wrote between the last read and its end.
    m_recorded += m_process.readAllStandardOutput();
    return m_recorded;
}

int SinkRecorder::soundFrames() const
{
    const auto* samples = reinterpret_cast<const qint16*>(m_recorded.constData());
    // Counts samples of two bytes, with left and right interleaved, hence the division by two at
    // the end. With 2000 samples and the first loud one at 960, the result is (2000 - 960) / 2 =
    // 520 frames. Without a loud sample first reaches count and the result is 0.
    const int count = int(m_recorded.size() / 2);
    int first = 0;
    while (first < count && std::abs(int(samples[first])) < Loud)
        ++first;
    return (count - first) / 2;
}

} // namespace Velora::Test
