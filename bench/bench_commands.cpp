// Prints how fast the command machinery is: 100,000 exposure changes queued from the GUI thread,
// timed until the last one has run on the task thread and its notification has come back to the
// GUI thread. Figures only; nothing is asserted.
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelThreads.h"
#include "records/AssetMetadata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>

#include <sys/resource.h>

using namespace Velora;

namespace {

constexpr int Commands = 100000;
constexpr int Rounds = 5;

// Log lines would only measure the logger; the bench's own data root has no catalogue.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and data root of its own, away from the user's.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    qputenv("PROGRAMDATA", scratch.filePath(QStringLiteral("programdata")).toUtf8());
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);

    QThread modelThread;
    auto* model = new Model;
    auto* controller = new Controller;
    startModelThreads(model, &modelThread, controller);

    AssetMetadata asset;
    asset.path = QStringLiteral("/clips/bench.mov");
    asset.frames = 1000;
    QEventLoop loop;
    QObject::connect(controller, &Controller::currentShouldRefresh, &loop, &QEventLoop::quit);
    controller->sequenceItemToBeAddedToShotList(new SequenceItem(&asset, new ClipSettings, 0, asset.frames));
    loop.exec();

    int arrived = 0;
    qint64 lastArrival = 0;
    QElapsedTimer timer;
    QObject::connect(controller, &Controller::exposureAmountShouldRefresh, &loop, [&] {
        if (++arrived == Commands) {
            lastArrival = timer.nsecsElapsed();
            loop.quit();
        }
    });

    QTextStream out(stdout);
    out << "Command machinery: " << Commands << " exposure changes queued from the GUI thread, "
        << QThread::idealThreadCount() << " cores\n";
    out << "round  queueing (ms)  until last notification (ms)  per command (us)\n";
    double best = 1e12;
    for (int round = 1; round <= Rounds; ++round) {
        arrived = 0;
        timer.start();
        for (int i = 0; i < Commands; ++i)
            controller->exposureAmountChangedFromUI(float(i) * 1e-5f);
        const qint64 queued = timer.nsecsElapsed();
        loop.exec();
        const double perCommand = lastArrival / 1e3 / Commands;
        best = std::min(best, perCommand);
        out << QStringLiteral("%1  %2  %3  %4\n")
                   .arg(round, 5)
                   .arg(queued / 1e6, 13, 'f', 1)
                   .arg(lastArrival / 1e6, 28, 'f', 1)
                   .arg(perCommand, 16, 'f', 2);
        out.flush();
    }
    out << QStringLiteral("best: %1 us per command; peak resident memory %2 MiB\n")
               .arg(best, 0, 'f', 2)
               .arg(peakResidentKiB() / 1024.0, 0, 'f', 1);

    delete controller;
    modelThread.quit();
    modelThread.wait();
    delete model;
    return 0;
}
