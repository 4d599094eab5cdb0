#include "tests/support/SinkRecorder.h"

namespace Velora::Test {

bool SinkRecorder::serverRuns()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit &&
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
    return m_process.waitForStarted(5000);
}

QByteArray SinkRecorder::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    return m_process.readAllStandardOutput();
}

} // namespace Velora::Test
