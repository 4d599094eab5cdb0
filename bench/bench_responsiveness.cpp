// Prints how long the GUI thread's event loop stalls while 100 new clips are dropped onto the
// shot list through the window and the program takes them in: the worst stall and the 99th
// percentile, first with a cold metadata cache, then with the cache the first round left. The
// program runs in a child process of this one for each round; its last line is the worse of the
// two rounds.
#include "app/SystemAssembly.h"
#include "bench/BenchRoot.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Velora;

namespace {

constexpr int Clips = 100;
constexpr int TickMs = 2;

template <typename Done> bool processEventsUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Gaps between the ticks of a short GUI-thread timer, beyond the timer's own interval: the time
// the event loop could not answer.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(TickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            m_stallsMs.push_back(std::max(0.0, double(now - m_last) / 1e6 - TickMs));
            m_atMs.push_back(double(m_last) / 1e6);
            m_workMs.push_back(cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worst() const
    {
        return m_stallsMs.empty() ? 0 : *std::max_element(m_stallsMs.begin(), m_stallsMs.end());
    }
    double percentile(double p) const
    {
        if (m_stallsMs.empty())
            return 0;
        std::vector<double> sorted = m_stallsMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }

    // The longest stalls, with when they began and how much of each the GUI thread spent on the
    // processor (the rest it waited: for a lock, or for a processor on a busy machine).
    QString longest(int count) const
    {
        std::vector<size_t> order(m_stallsMs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [this](size_t a, size_t b) { return m_stallsMs[a] > m_stallsMs[b]; });
        QStringList parts;
        for (size_t i = 0; i < order.size() && int(i) < count; ++i)
            parts << QStringLiteral("%1 ms at %2 ms (%3 ms of it working)")
                         .arg(m_stallsMs[order[i]], 0, 'f', 0)
                         .arg(m_atMs[order[i]], 0, 'f', 0)
                         .arg(m_workMs[order[i]], 0, 'f', 0);
        return parts.join(QStringLiteral(", "));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_stallsMs;
    // When each stall began, in ms since the start, and the thread's processor time in it.
    std::vector<double> m_atMs;
    std::vector<double> m_workMs;
    double m_lastCpu = 0;
};

// Enter, move and drop of the files' addresses on the shot list, as a file manager sends them.
void dropFiles(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

int runProgram(int argc, char** argv, const QString& clips)
{
    QApplication app(argc, argv);
    BenchRoot::quietenMessages();
    QThread modelThread;
    SystemAssembly::setApplicationIdentity();
    if (!SystemAssembly::startupRefusal().isEmpty())
        return 1;
    avformat_network_init();
    int result = 0;
    {
        SystemAssembly assembly(&modelThread);
        assembly.assemble();
        MainWindow* window = assembly.mainWindow();
        processEventsUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                           30000);
        // Past the start-up load of the autosave project (there is none).
        processEventsUntil([] { return false; }, 600);

        QList<QUrl> urls;
        for (const QString& name : QDir(clips).entryList(QDir::Files, QDir::Name))
            urls.append(QUrl::fromLocalFile(clips + QLatin1Char('/') + name));
        VLShotListWidget* shots = window->fileExplorer()->shotList();
        Controller* controller = assembly.controller();
        StallMeter meter;
        QElapsedTimer taken;
        meter.start();
        taken.start();
        dropFiles(shots->viewport(), urls);
        const bool all = processEventsUntil(
            [&] { return shots->topLevelItemCount() >= Clips && !controller->commandsRunning(); }, 300000);
        const double takenMs = taken.nsecsElapsed() / 1e6;
        // What the views do once the clips are in (thumbnails, the current clip) counts too.
        processEventsUntil([] { return false; }, 1000);
        meter.stop();
        std::printf("%d clips in %.0f ms; longest stalls: %s; worst stall %.0f ms, p99 %.0f ms\n",
                    shots->topLevelItemCount(), takenMs, qPrintable(meter.longest(5)), meter.worst(),
                    meter.percentile(0.99));
        std::fflush(stdout);
        result = all ? 0 : 2;
        assembly.deleteMainWindow();
        assembly.deleteController();
        assembly.deleteModel();
        assembly.shutdownPlatform();
    }
    MetadataManager::deleteInstance();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(1, argv, QString::fromLocal8Bit(argv[2]));

    BenchRoot root;
    QApplication app(argc, argv);
    BenchRoot::quietenMessages();
    if (!root.writeDataRoot())
        return 1;
    // Two seconds of moving detail with sound; small, so that the metadata of 100 clips is
    // read in a minute on a busy machine.
    const QString clips =
        root.makeClips({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                        "veryfast", "-c:a", "aac", "-shortest"},
                       Clips);
    if (clips.isEmpty())
        return 1;
    double worst = 0, p99 = 0;
    const QRegularExpression figures(QStringLiteral("worst stall (\\d+) ms, p99 (\\d+) ms"));
    for (int round = 1; round <= 2; ++round) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {"--program", clips});
        const bool finished = program.waitForFinished(600000);
        const QString seen = QString::fromLocal8Bit(program.readAllStandardOutput());
        if (!finished || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
            std::fprintf(stderr, "round %d failed (exit code %d): %s\n", round, program.exitCode(),
                         qPrintable(seen));
            return 1;
        }
        std::printf("round %d (%s metadata cache): %s", round, round == 1 ? "cold" : "warm",
                    qPrintable(seen));
        const QRegularExpressionMatch match = figures.match(seen);
        worst = std::max(worst, match.captured(1).toDouble());
        p99 = std::max(p99, match.captured(2).toDouble());
        // The metadata cache is on disk now: the second round starts with it.
    }
    std::printf("worst stall %.0f ms, p99 %.0f ms\n", worst, p99);
    return 0;
}
