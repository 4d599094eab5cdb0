// Decoding speed at 1920x1080 to packed YUY2: the two decoding APIs of the source reader beside
// the ffmpeg tool converting the same clip to YUYV 4:2:2, timed in the same run.
//   bench_decode [seconds of clip, default 10]
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Velora;

namespace {

constexpr int s_rounds = 3;

// Runs the tool to its end, for at most ten minutes, and succeeds only on exit code 0. The elapsed
// time includes starting the process and is written after a failure too, so callers must look at
// the result before using it.
bool runFfmpeg(const QStringList& arguments, qint64* elapsedMs = nullptr)
{
    QProcess ffmpeg;
    QElapsedTimer timer;
    timer.start();
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    const bool ok = ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
    if (elapsedMs)
        *elapsedMs = timer.elapsed();
    if (!ok)
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
    return ok;
}

// Milliseconds to read every frame of the clip with the API the Windows version selects, and
// the frames read.
qint64 timeReader(const QString& path, const QByteArray& windowsVersion, int* frames, int* api)
{
    qputenv("VELORA_WINDOWS_VERSION", windowsVersion);
    AssetMetadata record;
    record.path = path;
    record.name = QFileInfo(path).fileName();
    {
        // A separate reader fills the record and is gone before the clock starts. The frame count
        // it leaves in the record is needed below as the timed reader's ending point.
        WinSourceReader filler(true);
        if (!filler.initializeFromMetadata(&record) || !filler.fillMetadata())
            return -1;
    }
    WinSourceReader reader(false);
    reader.setEndingPoint(record.frames);
    QElapsedTimer timer;
    timer.start();
    // Opening the clip is inside the timed span, as the tool's start-up is inside its own.
    if (!reader.initializeFromMetadata(&record))
        return -1;
    *api = reader.getApi();
    *frames = 0;
    // The temporary owner frees each frame as soon as the condition has been tested, so decoded
    // frames do not pile up in memory. A null frame ends the loop.
    while (std::unique_ptr<Frame>(reader.getNextFrame(false)))
        ++*frames;
    const qint64 elapsed = timer.elapsed();
    qunsetenv("VELORA_WINDOWS_VERSION");
    return elapsed;
}

// Keeps the shortest of three runs for the tool and for each Windows version, since other load on
// the machine can only lengthen a run. The tool's speed uses the expected frame count, the
// reader's the frames it really returned.
void report(const char* clip, const QString& path, int frameCount, const QList<QByteArray>& windowsVersions)
{
    qint64 tool = LLONG_MAX;
    for (int round = 0; round < s_rounds; ++round) {
        qint64 elapsed = 0;
        // Writing raw YUYV to /dev/null keeps the decoding and conversion in the figure but leaves
        // the disk out of it.
        if (runFfmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "yuyv422", "/dev/null"}, &elapsed))
            tool = std::min(tool, elapsed);
    }
    const double toolFps = frameCount * 1000.0 / double(tool);
    std::printf("%s: ffmpeg tool %.1f frames/s (%lld ms)\n", clip, toolFps, tool);
    for (const QByteArray& version : windowsVersions) {
        qint64 best = LLONG_MAX;
        int frames = 0;
        int api = 0;
        for (int round = 0; round < s_rounds; ++round) {
            const qint64 elapsed = timeReader(path, version, &frames, &api);
            // A failed read returns -1, which would otherwise win as the shortest time.
            if (elapsed >= 0)
                best = std::min(best, elapsed);
        }
        const char* name = api == 1 ? "Media Foundation stand-in" : "FFmpeg";
        const double fps = frames * 1000.0 / double(best);
        // The last figure compares times, not speeds: 3000 ms against the tool's 2000 ms prints
        // 1.50x, so above 1 is slower than the tool.
        std::printf("%s: %-25s %.1f frames/s (%d frames, %lld ms), %.2fx the tool's time\n", clip, name, fps,
                    frames, best, double(best) / double(tool));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    // Text that is not a number reads as 0 and is raised to 1, so the clip lasts at least one
    // second.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir folder;
    const QString h264 = folder.filePath("bench-1080p.mp4");
    const QString prores = folder.filePath("bench-1080p.mov");
    const QString source = QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds);
    // Both clips show the same test pictures, but only the H.264 one has a sound track. If the
    // first cannot be made, the second is not tried.
    if (!runFfmpeg({"-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                    QString("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-preset", "fast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", h264}) ||
        !runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "prores_ks", "-profile:v", "2", prores}))
        return 1;
    std::printf("cores: %d\n", QThread::idealThreadCount());
    // H.264 ("avc1") goes through Media Foundation on Windows 10 and FFmpeg on Windows 7;
    // ProRes always through FFmpeg.
    report("H.264 1080p", h264, seconds * 25, {"10", "7"});
    // The sources run at 25 frames/s, so the default 10 seconds give 250 frames. One Windows
    // version is enough here because the choice of API does not depend on it for ProRes.
    report("ProRes 1080p", prores, seconds * 25, {"10"});
    return 0;
}
