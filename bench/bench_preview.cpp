// bench_preview [seconds] [clip] [page] [nohistogram]: plays a 1920 x 1080, 25 fps clip with sound
// in the preview window, with a full look and the levels histogram (or, for comparison, none),
// and prints the sustained frames a second, the CPU time a frame drawn by kind of thread (the
// machine may be shared: the share of a core the process had says how much of it it got), the
// frames dropped against the clock, the longest gap between frames and the drift between the
// audio clock and the frame shown; then, paused, how long a colour change takes to draw, in the
// whole window and at the size of the grading page's preview. The clip (60 s by default) is made
// once with the ffmpeg tool from a photograph of the mate-backgrounds package, moved across the
// frame and with moving noise, and reused from the given path. Run it under an X server with a
// 1920x1080 screen and a sound server (source scripts/start-audio.sh), on all cores and under
// taskset -c 0,1.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/AudioPlayback.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace Velora;

namespace {

const char* const Photograph = "/usr/share/backgrounds/mate/nature/Garden.jpg";
// The grading page's preview on a 1920 x 1080 screen, as the assembled program lays it out.
const QSize PageSize(1481, 686);

// The CPU time of the whole process so far, all its threads (the decoder's and llvmpipe's too).
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The CPU ms of the process's threads so far, by kind: llvmpipe's rasterizers, the GUI thread,
// and the others (the decoder's frame threads, the sound, Qt's).
QMap<QString, double> threadCpuMs()
{
    QMap<QString, double> byKind;
    const long ticks = sysconf(_SC_CLK_TCK);
    const QString self = QString::number(getpid());
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int nameEnd = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, nameEnd - line.indexOf('(') - 1);
        // After the name: state is field 3, utime and stime fields 14 and 15.
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (fields.size() < 13)
            continue;
        const double ms = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(ticks);
        const QString kind = name.startsWith("llvmpipe") ? QStringLiteral("llvmpipe")
                             : task == self              ? QStringLiteral("GUI thread")
                                                         : QStringLiteral("other threads");
        byKind[kind] += ms;
    }
    return byKind;
}

bool makeClip(const QString& path, int seconds)
{
    const QString motion = QStringLiteral(
        "[0:v]scale=2400:-2,crop=1920:1080:x='(iw-1920)*(0.5+0.5*sin(t/4))':y='(ih-1080)*(0.5+0.5*cos(t/5))',"
        "noise=alls=10:allf=t+u,format=yuv420p[v]");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = QStringLiteral("-y -v error -loop 1 -framerate 25 -i").split(' ');
    arguments << Photograph;
    arguments
        << QStringLiteral("-f lavfi -i sine=frequency=1000:sample_rate=48000 -filter_complex").split(' ');
    arguments << motion << QStringLiteral("-map [v] -map 1:a -t").split(' ') << QString::number(seconds);
    arguments << QStringLiteral("-c:v libx264 -preset veryfast -crf 20 -g 25 -c:a aac -ac 2").split(' ')
              << path;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

ClipSettings fullLook()
{
    ClipSettings s;
    s.setStockName("FujiVelvia100");
    s.setGrainAmount(100);
    s.setExposure(0.1f);
    s.setKelvin(6200.0f);
    s.setLow({0.3, -1.0});
    s.setHigh({0.2, 1.4});
    s.setLift(0.97f);
    s.setGain(1.04f);
    s.setSaturation(1.2f);
    s.setHistogramSliderData({0.03f, 0.5f, 0.97f});
    return s;
}

void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && !message.startsWith(QLatin1String("state = ")))
        QTextStream(stderr) << message << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int seconds = std::max(5, args.value(1, QStringLiteral("60")).toInt());
    const QString clip = args.value(2, QStringLiteral("/tmp/velora-bench-preview-1080p.mp4"));
    // "page": plays at the size of the grading page's preview on a 1920 x 1080 screen.
    const QSize window = args.value(3) == QStringLiteral("page") ? PageSize : QSize(1920, 1080);
    QTemporaryDir scratch;
    if (!DataRootGenerator::ensureDataRoot(&scratch)) {
        out << "no data root\n";
        return 1;
    }
    // One second more than is played, so that the loop never comes back to the start.
    if (!QFileInfo::exists(clip) && !makeClip(clip, seconds + 1)) {
        out << "the clip could not be made\n";
        return 1;
    }
    AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(clip));
    if (!MetadataManager::instance()->waitUntilFilled(asset, 120000) || !asset->valid) {
        out << "the clip could not be read\n";
        return 1;
    }
    ClipSettings look = fullLook();
    SequenceItem item(asset, &look, 0, asset->frames);
    WinSourceReader reader(false);
    reader.initializeFromSequenceItem(&item);
    OpenGLPreview preview(&reader);
    preview.setGeometry(QRect(QPoint(0, 0), window));
    preview.show();
    AudioPlayback audio(&reader);
    preview.setAudioPlayback(&audio);
    uint32_t bins[3][ShaderProcessor::HistogramBins] = {};
    uint32_t* arrays[3] = {bins[0], bins[1], bins[2]};
    QElapsedTimer wait;
    wait.start();
    while (!preview.isExposed() && wait.elapsed() < 10000)
        app.processEvents(QEventLoop::AllEvents, 50);
    audio.currentItemChanged(&item);
    audio.setPlayState(true);
    preview.currentItemChanged(&item, args.contains(QStringLiteral("nohistogram")) ? nullptr : arrays);
    if (!preview.shaderProcessor()) {
        out << "the preview could not be set up\n";
        return 1;
    }
    const double period = 1000.0 * asset->fpsDenominator / asset->fpsNumerator;
    QElapsedTimer clock;
    // Every frame read, drawn or dropped, moves the position.
    int positions = 0;
    std::vector<double> drawnAt;
    std::vector<double> offsets; // picture time less sound time, ms
    std::vector<double> offsetTimes;
    QObject::connect(&reader, &WinSourceReader::updateSlider, [&](int) {
        const double now = clock.nsecsElapsed() / 1e6;
        ++positions;
        if (audio.output() && now > 1000.0) {
            offsets.push_back((positions - 1) * period - audio.playedMicroseconds() / 1000.0);
            offsetTimes.push_back(now);
        }
    });
    // When frames were dropped, and how many at a time.
    std::vector<std::pair<double, int>> drops;
    QObject::connect(&preview, &OpenGLPreview::frameShown, [&] {
        drawnAt.push_back(clock.nsecsElapsed() / 1e6);
        const int before = drops.empty() ? 0 : drops.back().second;
        if (preview.droppedFrames() > before)
            drops.emplace_back(drawnAt.back(), preview.droppedFrames());
    });
    clock.start();
    const double cpuAtStart = processCpuMs();
    const QMap<QString, double> threadsAtStart = threadCpuMs();
    preview.setPlayState(false);
    audio.setPlayState(false);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const double cpuMs = processCpuMs() - cpuAtStart;
    QMap<QString, double> threadsMs = threadCpuMs();
    const int dropped = preview.droppedFrames();
    preview.setPlayState(true);
    audio.setPlayState(true);

    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    double longestGap = 0.0;
    for (size_t i = 1; i < drawnAt.size(); ++i)
        longestGap = std::max(longestGap, drawnAt[i] - drawnAt[i - 1]);
    const int expected = int(elapsed / period);
    const int drawn = int(drawnAt.size());
    out << "clip: " << asset->width << " x " << asset->height << ", " << 1000.0 / period << " fps, "
        << (audio.output() ? "sound on the default device" : "no sound device") << "\n";
    out << "cores: " << CPU_COUNT(&cores) << ", played " << elapsed / 1000.0 << " s\n";
    out << "sustained: " << drawn / (elapsed / 1000.0) << " frames/s drawn, " << drawn << " drawn and "
        << dropped << " dropped of " << expected << " due; the position moved " << positions << " times\n";
    out << "CPU: " << cpuMs / std::max(drawn, 1) << " ms a frame drawn (this process, all threads; "
        << cpuMs / elapsed * 100.0 << "% of one core):";
    for (auto kind = threadsMs.begin(); kind != threadsMs.end(); ++kind)
        out << " " << kind.key() << " "
            << (kind.value() - threadsAtStart.value(kind.key())) / std::max(drawn, 1);
    // The decoder reads every frame, the dropped ones too.
    out << "; other threads a frame read: "
        << (threadsMs.value(QStringLiteral("other threads")) -
            threadsAtStart.value(QStringLiteral("other threads"))) /
               std::max(positions, 1)
        << " ms\n";
    out << "longest gap between drawn frames: " << longestGap << " ms\n";
    if (!drops.empty()) {
        out << "frames dropped (s: frames):";
        int before = 0;
        for (size_t i = 0; i < drops.size() && i < 12; ++i) {
            out << " " << QString::number(drops[i].first / 1000.0, 'f', 2) << ": "
                << drops[i].second - before;
            before = drops[i].second;
        }
        out << (drops.size() > 12 ? " ...\n" : "\n");
    }
    if (offsets.size() > 1) {
        const auto range = std::minmax_element(offsets.begin(), offsets.end());
        // The device reports its position in steps of tens of ms: the drift is the slope of a
        // straight line through all the offsets, over the time played.
        const double n = double(offsets.size());
        double st = 0, so = 0, stt = 0, sto = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            st += offsetTimes[i];
            so += offsets[i];
            stt += offsetTimes[i] * offsetTimes[i];
            sto += offsetTimes[i] * offsets[i];
        }
        const double slope = (n * sto - st * so) / (n * stt - st * st);
        const double span = offsetTimes.back() - offsetTimes.front();
        out << "audio drift (picture - sound, after the first second): first " << offsets.front()
            << " ms, last " << offsets.back() << " ms, drift " << slope * span << " ms over " << span / 1000.0
            << " s (fitted), range " << *range.second - *range.first << " ms (one frame " << period
            << " ms)\n";
    }

    // Paused, as a slider drag does: each step changes a colour setting and draws the frame
    // again, the first after a change baking the colour anew. In the whole window, then at the
    // size the grading page gives the preview on a 1920 x 1080 screen (1481 x 686).
    float saturation = 0.8f;
    auto pausedRedraws = [&](const char* where) {
        std::vector<double> redraws;
        for (int step = 0; step < 20; ++step) {
            QElapsedTimer redraw;
            redraw.start();
            saturation += 0.02f;
            preview.shaderProcessor()->setSaturation(saturation);
            preview.render();
            if (QOpenGLContext* context = QOpenGLContext::currentContext())
                context->functions()->glFinish();
            redraws.push_back(redraw.nsecsElapsed() / 1e6);
            app.processEvents();
        }
        std::sort(redraws.begin(), redraws.end());
        out << "paused redraw after a colour change, " << where << ": median " << redraws[redraws.size() / 2]
            << " ms, longest " << redraws.back() << " ms (" << redraws.size() << " changes)\n";
    };
    pausedRedraws(window == PageSize ? "the grading page's preview (1481 x 686)" : "1920 x 1080 window");
    if (window == PageSize) {
        MetadataManager::deleteInstance();
        return 0;
    }
    preview.resize(PageSize);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 20);
    pausedRedraws("the grading page's preview (1481 x 686)");
    MetadataManager::deleteInstance();
    return 0;
}
