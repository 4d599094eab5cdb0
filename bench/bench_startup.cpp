// Prints the time from the process start to the main window shown, the memory then, and the
// time and memory of loading a project of 100 clips. The program's own start-up runs in a child
// process of this one, on a data root on disk, three times (the first with cold caches).
#include "app/SystemAssembly.h"
#include "bench/BenchRoot.h"
#include "media/MetadataManager.h"
#include "model/BaseTask.h"
#include "model/ProjectFileWriter.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "ui/MainWindow.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLShotListWidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWindow>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <unistd.h>

using namespace Velora;

namespace {

constexpr int Clips = 100;

// Milliseconds since this process was started, from the kernel's start time.
double millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double upSeconds = uptime.readAll().split(' ').value(0).toDouble();
    return (upSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

template <typename Done> void processEventsUntil(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool writeProject(const QString& clipsFolder, const QString& path)
{
    std::vector<std::unique_ptr<AssetMetadata>> assets;
    QList<SequenceItem*> items;
    for (const QString& name : QDir(clipsFolder).entryList(QDir::Files)) {
        auto asset = std::make_unique<AssetMetadata>();
        asset->path = clipsFolder + QLatin1Char('/') + name;
        asset->id = QCryptographicHash::hash(asset->path.toUtf8(), QCryptographicHash::Md5);
        auto* settings = new ClipSettings;
        settings->setExposure(float(items.size() % 30) / 20.0f - 0.75f);
        items.append(new SequenceItem(asset.get(), settings, 0, 50));
        assets.push_back(std::move(asset));
    }
    QFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) && ProjectFileWriter(false, &items, items.first()).writeToXML(&file);
    for (SequenceItem* item : items)
        BaseTask::SequenceItemDeleter()(item);
    return written;
}

// The program's start-up as main runs it, then the project load through the window.
int runProgram(int argc, char** argv, const QString& project)
{
    const double entered = millisecondsSinceProcessStart();
    QApplication app(argc, argv);
    BenchRoot::quietenMessages();
    QThread modelThread;
    SystemAssembly::setApplicationIdentity();
    const double applicationMade = millisecondsSinceProcessStart();
    if (!SystemAssembly::startupRefusal().isEmpty())
        return 1;
    const double checked = millisecondsSinceProcessStart();
    avformat_network_init();
    SystemAssembly assembly(&modelThread);
    assembly.assemble();
    const double assembled = millisecondsSinceProcessStart();
    MainWindow* window = assembly.mainWindow();
    processEventsUntil([window] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                       30000);
    const double shownMs = millisecondsSinceProcessStart();
    const double startedMb = residentMegabytes();
    // Past the start-up load of the autosave project (there is none).
    processEventsUntil([] { return false; }, 600);

    QElapsedTimer timer;
    timer.start();
    window->readSelectedProjectFile(project);
    VLShotListWidget* shots = window->fileExplorer()->shotList();
    processEventsUntil([shots] { return shots->topLevelItemCount() >= Clips; }, 60000);
    const double loadMs = timer.nsecsElapsed() / 1e6;
    // The metadata service fills the clips' records (thumbnails) after the load.
    MetadataManager* service = MetadataManager::instance();
    for (const QString& name : QDir(QFileInfo(project).path() + "/clips").entryList(QDir::Files))
        service->waitUntilFilled(
            service->getMetadata(QFileInfo(QFileInfo(project).path() + "/clips/" + name)), 60000);
    processEventsUntil([] { return false; }, 500);
    const double filledMs = timer.nsecsElapsed() / 1e6;
    std::printf("main entered at %.0f ms, application object %.0f ms, start-up checks %.0f ms, "
                "assembly %.0f ms; ",
                entered, applicationMade, checked, assembled);
    std::printf("window shown %.0f ms after the process started, %.1f MB resident; "
                "%d clips loaded in %.0f ms (metadata filled after %.0f ms), %.1f MB resident\n",
                shownMs, startedMb, shots->topLevelItemCount(), loadMs, filledMs, residentMegabytes());
    std::fflush(stdout);
    assembly.deleteMainWindow();
    assembly.deleteController();
    assembly.deleteModel();
    assembly.shutdownPlatform();
    return 0;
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
    // Two seconds of 1280x720 with moving detail and noise, as a camera clip has.
    const QString clips =
        root.makeClips({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=2,noise=alls=12:allf=t",
                        "-c:v", "libx264", "-preset", "veryfast"},
                       Clips);
    if (clips.isEmpty())
        return 1;
    const QString project = root.filePath(QStringLiteral("hundred.vlpf"));
    if (!writeProject(clips, project))
        return 1;
    for (int round = 1; round <= 3; ++round) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {"--program", project});
        if (!program.waitForFinished(180000) || program.exitCode() != 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        std::printf("round %d%s: %s", round, round == 1 ? " (cold)" : "",
                    program.readAllStandardOutput().constData());
        // The metadata cache is on disk now; the next rounds start with it.
    }
    return 0;
}
