// bench_export: a graded movie export and a TIFF sequence export against the ffmpeg tool on the same
// clip with the same x264 settings, side by side in one run: a plain transcode (the codec
// ceiling), the stock LUT alone (lut3d in float), a full look with grain and a LUT-only TIFF
// sequence, each with an ffmpeg filter chain that does comparable work, and x264's own time on the
// full look's pictures against the source's (grain is detail to code). Then the peak memory of
// movie exports of a 10 s and a 60 s clip against ffmpeg's plain transcode of the same clips.
// The clip is natural content made at bench time: a photograph of a Debian package
// (mate-backgrounds) moved with zoompan and with sensor noise, and speech (alsa-utils). Run it
// under an X server, and under `taskset -c 0,1` for the two-core figures. Figures only.
#include "bench/BenchExportJob.h"
#include "bench/BenchLooks.h"
#include "film/FilmStockHelper.h"
#include "gpu/FitMethod.h"
#include "platform/MediaFoundationStartup.h"
#include "platform/mf/MFSinkVideoEncoder.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/ExportJob.h"
#include "render/t_OutputSettings.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Velora;

namespace {

constexpr int Rate = 25;
constexpr int HighQuality = 100;
const char Photograph[] = "/usr/share/backgrounds/mate/nature/TwoWings.jpg";
const char Speech[] = "/usr/share/sounds/alsa/Front_Center.wav";

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

double timed(const std::function<bool()>& work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1.0;
    return timer.nsecsElapsed() / 1e9;
}

// The photograph drifts and zooms slowly, with fresh sensor noise on every frame, and the speech
// repeats under it: x264 has real work on every frame, as with camera footage.
QString makeClip(const QString& folder, int seconds)
{
    const QString path = QString("%1/clip%2s.mp4").arg(folder).arg(seconds);
    const int frames = seconds * Rate;
    const QString picture =
        QString("scale=2560:1600,zoompan=z='1.05+0.1*in/%1':x='(iw-iw/zoom)*in/%1':y='(ih-ih/zoom)/2':d=1:"
                "s=1920x1080:fps=%2,noise=alls=8:allf=t,format=yuv420p")
            .arg(frames)
            .arg(Rate);
    const bool made = runTool("ffmpeg", {"-v",
                                         "error",
                                         "-y",
                                         "-loop",
                                         "1",
                                         "-framerate",
                                         QString::number(Rate),
                                         "-i",
                                         Photograph,
                                         "-stream_loop",
                                         "-1",
                                         "-i",
                                         Speech,
                                         "-vf",
                                         picture,
                                         "-t",
                                         QString::number(seconds),
                                         "-ac",
                                         "2",
                                         "-ar",
                                         "48000",
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "veryfast",
                                         "-crf",
                                         "18",
                                         "-c:a",
                                         "aac",
                                         "-b:a",
                                         "192k",
                                         path});
    return made ? path : QString();
}

// The clip so many times over, without re-encoding.
QString repeatClip(const QString& clip, int times)
{
    const QString path = QString(clip).replace(".mp4", QString("x%1.mp4").arg(times));
    const bool made = runTool("ffmpeg", {"-v", "error", "-y", "-stream_loop", QString::number(times - 1),
                                         "-i", clip, "-c", "copy", path});
    return made ? path : QString();
}

// The stock's LUT for the clip's camera profile as a .cube file (red fastest, as both store it).
bool writeCube(const QString& path, const ClipSettings& look)
{
    std::unique_ptr<float, decltype(&std::free)> lut(
        FilmStockHelper::instance()->readStockLUT(look.getStockName().toStdString(),
                                                  int32_t(look.getSourceType())),
        &std::free);
    QFile file(path);
    if (!lut || !file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "LUT_3D_SIZE " << FilmStockHelper::LutSize << "\n";
    for (int i = 0; i < FilmStockHelper::LutEntries; ++i)
        out << lut.get()[3 * i] << " " << lut.get()[3 * i + 1] << " " << lut.get()[3 * i + 2] << "\n";
    return true;
}

// The synthetic data root's camera profile "LM01", which installs stock LUTs (the default
// profile installs transforms, from which no .cube can be read).
constexpr uint32_t LutProfile = 0x31304D4C;

ClipSettings lutOnly()
{
    ClipSettings look;
    look.setSourceType(LutProfile);
    return lutOnlyLook(look);
}

ClipSettings fullGrade()
{
    ClipSettings look;
    look.setSourceType(LutProfile);
    return fullLook(look);
}

// Exports the clip with a look at "H.264 - High Quality" or as the TIFF sequence; the wall time
// in seconds, -1 on failure.
double exportClip(const QString& clip, const QString& destination, const ClipSettings& grade, int format,
                  QOffscreenSurface* surface)
{
    AssetMetadata asset;
    if (!BenchExportJob::fillAsset(clip, &asset))
        return -1.0;
    ClipSettings look = grade;
    SequenceItem item(&asset, &look, 0, asset.frames, QUuid::createUuid());
    const std::unique_ptr<t_OutputSettings> settings =
        BenchExportJob::outputSettings(destination, format, QSize(asset.width, asset.height), Stretch);
    return timed([&] { return BenchExportJob::run(&item, settings.get(), surface); });
}

long peakMemoryKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return QString("?");
    return QString::fromLatin1(file.readAll()).section(' ', 0, 0);
}

QStringList x264Arguments()
{
    const double crf = MFSinkVideoEncoder::rateFactorForQuality(HighQuality);
    return {"-c:v",       "libx264",
            "-preset",    MFSinkVideoEncoder::presetForQualityVsSpeed(HighQuality),
            "-crf",       QString::number(crf),
            "-profile:v", "high",
            "-level",     "5.1",
            "-pix_fmt",   "yuv420p",
            "-c:a",       "aac",
            "-b:a",       "192k"};
}

QStringList ffmpegTranscode(const QString& clip, const QString& chain, const QString& output)
{
    QStringList arguments{"-v", "error", "-y", "-i", clip};
    if (!chain.isEmpty())
        arguments << "-vf" << chain;
    return arguments + x264Arguments() + QStringList{output};
}

// The clip's pictures as raw 4:2:0 frames, for timing x264 alone on them.
bool writeRawFrames(const QString& movie, const QString& raw)
{
    return runTool("ffmpeg",
                   {"-v", "error", "-y", "-i", movie, "-an", "-f", "rawvideo", "-pix_fmt", "yuv420p", raw});
}

QStringList rawEncode(const QString& raw, QSize size, const QString& output)
{
    const QStringList input = QString("-v error -y -f rawvideo -pix_fmt yuv420p -s %1x%2 -r %3 -i")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(Rate)
                                  .split(' ');
    return input + QStringList{raw} + x264Arguments() + QStringList{output};
}

// The ffmpeg tool's work next to ours, in float where ours is: the LUT alone, and the full look
// (exposure, temperature, colour balance, LUT, levels, saturation, then the grain as noise).
QString lutChain(const QString& cube)
{
    return QString("format=gbrpf32le,lut3d=file=%1:interp=trilinear").arg(cube);
}

QString fullChain(const QString& cube)
{
    return QString("format=gbrpf32le,exposure=exposure=0.3,colortemperature=temperature=4800,"
                   "colorbalance=rs=0.05:gm=0.02:bh=-0.05,lut3d=file=%1:interp=trilinear,"
                   "colorlevels=rimin=0.05:gimin=0.05:bimin=0.05:rimax=0.95:gimax=0.95:bimax=0.95,"
                   "huesaturation=saturation=0.2,format=yuv420p,noise=alls=14:allf=t")
        .arg(cube);
}

struct Row
{
    const char* name;
    double ffmpeg;
    double ours;
    // The least ratio of ours to theirs aimed for; none for the codec ceiling.
    const char* goal;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir folder;
    // The memory child exports with its parent's data root: generating one here would leave the
    // generator's memory in the process and count it as the export's.
    const bool memoryChild = argc == 4 && QByteArray(argv[1]) == "--memory";
    qputenv("PROGRAMDATA", (memoryChild ? QString::fromLocal8Bit(argv[3]) : folder.path()).toUtf8());
    if (!memoryChild && !DataRootGenerator(folder.path()).writeAll()) {
        out << "cannot write the data root\n";
        return 1;
    }
    MFStartup(MF_VERSION);
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());

    // Child modes, one figure each in a fresh process: the peak memory of our movie export of a
    // clip, or of ffmpeg's plain transcode of it.
    if (memoryChild) {
        const long before = peakMemoryKb(RUSAGE_SELF);
        const double seconds = exportClip(argv[2], folder.path(), fullGrade(), 0, surface.get());
        out << peakMemoryKb(RUSAGE_SELF) << " " << seconds << " " << before << "\n";
        return seconds < 0 ? 1 : 0;
    }
    if (argc == 4 && QByteArray(argv[1]) == "--ffmpeg-memory") {
        const bool done =
            runTool("ffmpeg", ffmpegTranscode(argv[2], QString(), folder.path() + "/plain.mov"));
        out << peakMemoryKb(RUSAGE_CHILDREN) << "\n";
        return done ? 0 : 1;
    }

    if (!QFile::exists(Photograph) || !QFile::exists(Speech)) {
        out << "the photograph or the speech is missing: run scripts/install-deps.sh\n";
        return 1;
    }
    // bench_export [repeats] [table|memory|plain|lut|full|tiff]: the table and memory by default.
    const int repeats = std::max(1, app.arguments().value(1, "1").toInt());
    const QString part = app.arguments().value(2);
    out << "cores: " << usableCores()
        << ", LP_NUM_THREADS: " << qEnvironmentVariable("LP_NUM_THREADS", "unset")
        << ", load average at the start: " << loadAverage() << "\n";
    out.flush();
    const QString clip = makeClip(folder.path(), 10);
    const int frames = 10 * Rate;
    const QString cube = folder.path() + "/stock.cube";
    if (clip.isEmpty() || !writeCube(cube, fullGrade())) {
        out << "cannot prepare the clip or the LUT\n";
        return 1;
    }
    const QString movies = folder.path() + "/ours";
    const QString images = folder.path() + "/theirs";
    QDir().mkpath(movies);
    QDir().mkpath(images);
    auto ffmpeg = [&](const QString& chain) {
        return timed(
            [&] { return runTool("ffmpeg", ffmpegTranscode(clip, chain, folder.path() + "/theirs.mov")); });
    };
    auto ffmpegTiff = [&] {
        return timed([&] {
            return runTool("ffmpeg",
                           {"-v", "error", "-y", "-i", clip, "-vf", lutChain(cube) + ",format=rgba",
                            "-compression_algo", "raw", "-f", "image2", images + "/frame.%06d.tiff"});
        });
    };
    // Each pair runs back to back, ours first then theirs, so both meet the same load; with
    // repeats the best of each side is kept.
    Row rows[] = {{"plain transcode (the codec ceiling)", -1, -1, "–"},
                  {"stock LUT only (lut3d in float)", -1, -1, "≥ 1.0"},
                  {"full look with grain", -1, -1, "≥ 1.6"},
                  {"LUT-only TIFF sequence (RGBA)", -1, -1, "≥ 1.2"}};
    // The sequences take 2 GB a side: each goes before the next job.
    auto removeSequences = [&] {
        QDir(movies + "/clip10s").removeRecursively();
        QDir(images).removeRecursively();
        QDir().mkpath(images);
    };
    double encodeGraded = -1.0;
    double encodeSource = -1.0;
    auto best = [](double& kept, double seconds) {
        if (seconds > 0 && (kept < 0 || seconds < kept))
            kept = seconds;
    };
    // One job alone (plain, lut, full, tiff), for profiling it.
    auto runs = [&](const char* job) { return part == "table" || part.isEmpty() || part == job; };
    for (int repeat = 0; part != "memory" && repeat < repeats; ++repeat) {
        if (runs("plain") || runs("full"))
            best(rows[0].ffmpeg, ffmpeg(QString()));
        if (runs("lut")) {
            best(rows[1].ours, exportClip(clip, movies, lutOnly(), 0, surface.get()));
            best(rows[1].ffmpeg, ffmpeg(lutChain(cube)));
        }
        if (runs("full")) {
            best(rows[2].ours, exportClip(clip, movies, fullGrade(), 0, surface.get()));
            // Grain is detail x264 has to code: its own time on the graded pictures against the
            // source's bounds what the grade may cost next to the plain transcode.
            const QString graded = folder.path() + "/graded.yuv";
            const QString source = folder.path() + "/source.yuv";
            if (writeRawFrames(movies + "/clip10s.mov", graded) && writeRawFrames(clip, source)) {
                const QSize size(1920, 1080);
                const QString encoded = folder.path() + "/encoded.mov";
                best(encodeGraded,
                     timed([&] { return runTool("ffmpeg", rawEncode(graded, size, encoded)); }));
                best(encodeSource,
                     timed([&] { return runTool("ffmpeg", rawEncode(source, size, encoded)); }));
            }
            QFile::remove(graded);
            QFile::remove(source);
            best(rows[2].ffmpeg, ffmpeg(fullChain(cube)));
        }
        if (runs("tiff")) {
            best(rows[3].ours,
                 exportClip(clip, movies, lutOnly(), t_OutputSettings::TiffSequenceFormat, surface.get()));
            removeSequences();
            best(rows[3].ffmpeg, ffmpegTiff());
            removeSequences();
        }
        out << "run " << repeat + 1 << " done, load average: " << loadAverage() << "\n";
        out.flush();
    }
    auto fps = [&](double seconds) { return seconds > 0 ? frames / seconds : 0.0; };
    if (part != "memory") {
        out << "\n| job | ffmpeg tool | Velora | ratio (ours/theirs, frames/s) | goal |\n"
            << "|---|---|---|---|---|\n";
        for (const Row& row : rows) {
            if (row.ffmpeg < 0)
                continue;
            out << "| " << row.name << " | " << QString::number(fps(row.ffmpeg), 'f', 1) << " fps | "
                << (row.ours > 0 ? QString::number(fps(row.ours), 'f', 1) + " fps" : QString("–")) << " | "
                << (row.ours > 0 ? QString::number(fps(row.ours) / fps(row.ffmpeg), 'f', 2) : QString("–"))
                << " | " << QString(row.goal) << " |\n";
        }
        if (rows[2].ours > 0 && rows[0].ffmpeg > 0)
            out << "full look time / plain transcode time: "
                << QString::number(rows[2].ours / rows[0].ffmpeg, 'f', 2) << "\n";
        if (encodeGraded > 0 && encodeSource > 0)
            out << "x264 alone, the full look's pictures / the source's: "
                << QString::number(encodeGraded / encodeSource, 'f', 2) << " ("
                << QString::number(encodeGraded, 'f', 1) << " s / " << QString::number(encodeSource, 'f', 1)
                << " s)\n";
        out << "load average at the end: " << loadAverage() << "\n";
        out.flush();
    }
    if (!part.isEmpty() && part != "memory") {
        MFShutdown();
        return 0;
    }

    const QString longClip = repeatClip(clip, 6);
    for (const QString& source : {clip, longClip}) {
        auto child = [&](const char* mode) {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(), {mode, source, folder.path()});
            process.waitForFinished(-1);
            return QString::fromLatin1(process.readAllStandardOutput()).trimmed().split(' ');
        };
        const QStringList figures = child("--memory");
        const long ours = figures.value(0).toLong();
        const long theirs = child("--ffmpeg-memory").value(0).toLong();
        out << QFileInfo(source).baseName() << ": peak memory of the full-look export "
            << QString::number(ours / 1024.0, 'f', 0) << " MB ("
            << QString::number(figures.value(2).toLong() / 1024.0, 'f', 0)
            << " MB before it began), ffmpeg plain transcode " << QString::number(theirs / 1024.0, 'f', 0)
            << " MB, ratio " << QString::number(theirs > 0 ? double(ours) / theirs : 0.0, 'f', 2)
            << QString(" (goal ≤ 1.2)\n");
        out.flush();
    }
    MFShutdown();
    return 0;
}
