// bench_export_digest: a fixed set of exports through the real export path, one line per job
// with a SHA-256 of the bytes it wrote, to show that a change of the export or GPU code left
// every output as it was. Movies and TIFF sequences; clips the Media Foundation path decodes
// (H.264 in MP4) and clips the FFmpeg path decodes (MPEG-TS, ProRes, MPEG-2); neutral, the
// default look with grain, a full look, a blur (the 8 mm gauge), a black-and-white stock;
// trimmed, scaled, cropped and letterboxed outputs; an odd-sized clip at its own size and an SD
// clip delivered at an HD size. The clips are made at bench time by the ffmpeg tool,
// one-threaded and bit-exact, so that every run gets the same bytes; their digests come first.
//
// A movie's line also gives the digest of its decoded frames and sound (ffmpeg's framemd5):
// when only the bytes differ, the pictures and sound are the same and the container changed.
// A sequence's digest runs over all its files in frame order. The grain's offsets come from
// rand(), seeded the same before every export.
//
// Each job runs in a process of its own. In one process, an export that followed others now and
// then got other x264 bytes for the same encoder input (its pictures and frame numbers hashed
// equal, the movie and its decoded pictures did not), in a few exports in a hundred, either
// decoder; the first export of a process never did.
//
// Only stdout has to match between runs; the times go to stderr. To compare two trees:
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_export_digest > before.txt
//     (build the other tree, the same command into after.txt)
//     diff before.txt after.txt && echo "no output byte changed"
// x264 picks its thread count from the cores it may use, and its bytes follow that count: run
// both sides with the same cores (the first line says how many). Names given as arguments run
// only those jobs: a line that differs can be checked again on its own, e.g.
//     build/bench/bench_export_digest ff-bw mf-tiff-full
#include "bench/BenchExportJob.h"
#include "bench/BenchLooks.h"
#include "bench/BenchRoot.h"
#include "gpu/FitMethod.h"
#include "media/WinSourceReader.h"
#include "platform/MediaFoundationStartup.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/ExportJob.h"
#include "render/t_OutputSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QProcess>
#include <QTextStream>
#include <QUuid>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

using namespace Velora;

namespace {

struct Source
{
    const char* name;
    QStringList arguments;
};

// Moving colour bars with fresh noise on every frame, and a different tone on each side. The
// pattern's sizes are even: an odd one is cut from a larger one by the filters given.
QStringList content(const char* size, const char* rate, const char* seconds, const QString& cut = QString())
{
    return {"-f", "lavfi",
            "-i", QString("testsrc2=s=%1:r=%2:d=%3%4,noise=alls=12:allf=t").arg(size, rate, seconds, cut),
            "-f", "lavfi",
            "-i", QString("aevalsrc=0.4*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=48000:d=%1").arg(seconds)};
}

QStringList x264(int pictures, const char* pixels = "yuv420p")
{
    return {"-c:v", "libx264", "-preset",  "veryfast", "-crf", "18",  "-g",   QString::number(pictures),
            "-bf",  "2",       "-pix_fmt", pixels,     "-c:a", "aac", "-b:a", "128k"};
}

// An odd size, cut from the pattern at an even one.
const char* const OddCut = ",format=yuv444p,crop=321:241:0:0";

// The sources, as the ffmpeg tool makes them. The decoder follows the codec tag: avc1 (H.264
// in MP4) goes to Media Foundation, every other tag to FFmpeg.

QList<Source> sources()
{
    return {
        {"small.mp4", content("320x240", "25", "2") + x264(12)},
        {"small.ts", content("320x240", "25", "2") + x264(12) + QStringList{"-f", "mpegts"}},
        {"hd.mp4", content("1280x720", "25", "1") + x264(25)},
        // Odd on both sides, which 4:2:0 cannot hold.
        {"odd.mp4", content("322x242", "25", "1", OddCut) + x264(25, "yuv444p")},
        {"odd.ts", content("322x242", "25", "1", OddCut) + x264(25, "yuv444p") + QStringList{"-f", "mpegts"}},
        {"hd.mov",
         content("1280x720", "25", "1") + QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt",
                                                      "yuv422p10le", "-c:a", "pcm_s16le"}},
        {"sd.ts", content("720x480", "30000/1001", "1.5") + QStringList{"-c:v", "mpeg2video", "-q:v", "2",
                                                                        "-g", "15", "-c:a", "mp2", "-b:a",
                                                                        "192k", "-f", "mpegts"}}};
}

enum class Look
{
    Neutral,
    Grain,
    Full,
    Blur,
    BlackAndWhite
};

// The synthetic data root's camera profile "LM01", which installs stock LUTs; the default
// profile installs transforms.
constexpr uint32_t LutProfile = 0x31304D4C;

ClipSettings settingsOf(Look look)
{
    ClipSettings settings;
    switch (look) {
    case Look::Neutral:
        settings.setStockLUTAmount(0);
        settings.setStockCurveAmount(0);
        settings.setGrainAmount(0);
        break;
    case Look::Grain:
        break;
    case Look::Full:
        settings.setSourceType(LutProfile);
        settings = fullLook(settings);
        break;
    case Look::Blur:
        settings.setGrainScaleName(QStringLiteral("8 mm"));
        break;
    case Look::BlackAndWhite:
        settings.setStockName(QStringLiteral("KodakTriX"));
        break;
    }
    return settings;
}

constexpr int HighQuality = 0;
constexpr int Medium = 1;
constexpr int Preview = 2;
constexpr int Tiff = t_OutputSettings::TiffSequenceFormat;

struct Job
{
    const char* name;
    const char* source;
    Look look;
    int format;
    // The source's size when empty.
    QSize size = QSize();
    int fit = Stretch;
    // The whole clip when end is 0.
    uint start = 0;
    uint end = 0;
};

const Job Jobs[] = {
    {"mf-neutral", "small.mp4", Look::Neutral, HighQuality},
    {"mf-grain", "small.mp4", Look::Grain, HighQuality},
    {"mf-full", "small.mp4", Look::Full, HighQuality},
    {"mf-blur", "small.mp4", Look::Blur, HighQuality},
    {"mf-bw", "small.mp4", Look::BlackAndWhite, HighQuality},
    {"ff-neutral", "small.ts", Look::Neutral, HighQuality},
    {"ff-grain", "small.ts", Look::Grain, HighQuality},
    {"ff-full", "small.ts", Look::Full, HighQuality},
    {"ff-blur", "small.ts", Look::Blur, HighQuality},
    {"ff-bw", "small.ts", Look::BlackAndWhite, HighQuality},
    {"mf-grain-medium-trimmed", "small.mp4", Look::Grain, Medium, QSize(), Stretch, 5, 40},
    {"ff-full-preview-trimmed", "small.ts", Look::Full, Preview, QSize(), Stretch, 5, 40},
    {"mf-hd-full", "hd.mp4", Look::Full, HighQuality},
    {"mf-hd-blur-scaled", "hd.mp4", Look::Blur, HighQuality, QSize(640, 360)},
    {"ff-prores-full", "hd.mov", Look::Full, HighQuality},
    {"ff-sd-bw-fitwidth", "sd.ts", Look::BlackAndWhite, HighQuality, QSize(640, 360), FitWidth},
    {"ff-sd-grain-fitheight", "sd.ts", Look::Grain, Medium, QSize(320, 240), FitHeight},
    {"ff-sd-grain-hd", "sd.ts", Look::Grain, HighQuality, QSize(1280, 720)},
    {"mf-odd-grain", "odd.mp4", Look::Grain, HighQuality},
    {"mf-odd-blur", "odd.mp4", Look::Blur, HighQuality},
    {"ff-odd-full", "odd.ts", Look::Full, HighQuality},
    {"mf-tiff-full", "small.mp4", Look::Full, Tiff},
    {"ff-tiff-bw", "small.ts", Look::BlackAndWhite, Tiff},
    {"mf-tiff-hd-blur-scaled", "hd.mp4", Look::Blur, Tiff, QSize(640, 360)},
    {"ff-tiff-prores-grain", "hd.mov", Look::Grain, Tiff, QSize(640, 360)},
    {"ff-tiff-sd-neutral-trimmed", "sd.ts", Look::Neutral, Tiff, QSize(), Stretch, 3, 30},
    {"mf-tiff-odd-grain", "odd.mp4", Look::Grain, Tiff},
};

QString hex(QCryptographicHash& hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

// What the ffmpeg tool writes to stdout; a null array when it fails.
QByteArray runTool(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("ffmpeg", arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    const QByteArray output = process.readAllStandardOutput();
    return output.isNull() ? QByteArray("") : output;
}

// One digest over the files in order; empty when one cannot be read.
QString digestOf(const QString& folder, const QStringList& files)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : files) {
        QFile file(folder + '/' + name);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return QString();
    }
    return hex(hash);
}

// Every file under the folder, relative to it, in name order (the frame numbers are padded).
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The digest of the movie's decoded pictures and sound.
QString decodedDigest(const QString& movie)
{
    const QByteArray frames = runTool({"-v", "error", "-i", movie, "-map", "0", "-f", "framemd5", "-"});
    if (frames.isNull())
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(frames);
    return hex(hash);
}

// The decoder the renderer will choose for the clip, as its reader chooses it.
QString decoderOf(AssetMetadata* asset)
{
    WinSourceReader reader(false);
    if (!reader.initializeFromMetadata(asset))
        return QStringLiteral("none");
    switch (reader.decodingApi()) {
    case DecodingApi::MediaFoundation:
        return QStringLiteral("MediaFoundation");
    case DecodingApi::FFmpeg:
        return QStringLiteral("FFmpeg");
    default:
        return QStringLiteral("none");
    }
}

// Exports the job into a fresh folder: the output's names and digests, empty when it failed.
QString exportDigest(const Job& job, AssetMetadata* asset, const QString& destination,
                     QOffscreenSurface* surface)
{
    QDir(destination).removeRecursively();
    QDir().mkpath(destination);
    ClipSettings settings = settingsOf(job.look);
    SequenceItem item(asset, &settings, job.start, job.end ? job.end : asset->frames, QUuid::createUuid());
    const QSize size = job.size.isEmpty() ? QSize(asset->width, asset->height) : job.size;
    const std::unique_ptr<t_OutputSettings> output =
        BenchExportJob::outputSettings(destination, job.format, size, job.fit);
    // The grain's offsets come from rand(): each export starts from the same seed, so that its
    // bytes do not depend on the exports before it.
    std::srand(1);
    const bool exported = BenchExportJob::run(&item, output.get(), surface);
    const QStringList files = filesUnder(destination);
    QString text;
    if (exported && files.size() == 1)
        text = QString("%1 sha256:%2 decoded:%3")
                   .arg(files.first(), digestOf(destination, files),
                        decodedDigest(destination + '/' + files.first()));
    else if (exported && !files.isEmpty())
        text = QString("%1..%2 (%3 files) sha256:%4")
                   .arg(files.first(), files.last())
                   .arg(files.size())
                   .arg(digestOf(destination, files));
    QDir(destination).removeRecursively();
    return text;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

// A child: one job in a process of its own, on the parent's data root (its PROGRAMDATA comes
// with the environment). Prints the job's line after its name.
int runJob(const QString& name, const QString& clips, const QString& exports)
{
    QTextStream out(stdout);
    const Job* job = std::find_if(std::begin(Jobs), std::end(Jobs), [&](const Job& candidate) {
        return name == QLatin1String(candidate.name);
    });
    AssetMetadata asset;
    if (job == std::end(Jobs) || !BenchExportJob::fillAsset(clips + '/' + job->source, &asset))
        return 1;
    MFStartup(MF_VERSION);
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());
    const QString digest = exportDigest(*job, &asset, exports + '/' + job->name, surface.get());
    surface.reset();
    MFShutdown();
    if (digest.isEmpty())
        return 1;
    out << "[" << decoderOf(&asset) << "] " << digest;
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--job") {
        BenchRoot::quietenMessages();
        // The encoders' reports would bury the times.
        av_log_set_level(AV_LOG_ERROR);
        QGuiApplication app(argc, argv);
        return runJob(app.arguments().at(2), app.arguments().at(3), app.arguments().at(4));
    }
    BenchRoot root;
    BenchRoot::quietenMessages();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!root.writeDataRoot()) {
        err << "cannot write the data root\n";
        return 1;
    }
    const QStringList wanted = app.arguments().mid(1);
    QElapsedTimer total;
    total.start();
    out << "# cores: " << usableCores() << "\n";

    const QString clips = root.filePath("clips");
    QDir().mkpath(clips);
    for (const Source& source : sources()) {
        const QString path = clips + '/' + source.name;
        const QStringList bitExact{"-fflags",   "+bitexact",     "-flags:v", "+bitexact", "-flags:a",
                                   "+bitexact", "-map_metadata", "-1",       "-threads",  "1"};
        if (runTool(QStringList{"-v", "error", "-y"} + source.arguments + bitExact + QStringList{path})
                .isNull()) {
            err << "ffmpeg cannot make " << source.name << "\n";
            return 1;
        }
        out << "source " << source.name << " sha256:" << digestOf(clips, {source.name}) << "\n";
    }
    out.flush();

    int failures = 0;
    for (const Job& job : Jobs) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(job.name)))
            continue;
        QElapsedTimer timer;
        timer.start();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--job", job.name, clips, root.filePath("exports")});
        const bool done =
            child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        const QString line = QString::fromUtf8(child.readAllStandardOutput());
        if (!done || line.isEmpty()) {
            out << job.name << " failed\n";
            ++failures;
            continue;
        }
        out << job.name << " " << line << "\n";
        out.flush();
        err << job.name << ": " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 2) << " s\n";
        err.flush();
    }
    err << "all jobs: " << QString::number(total.nsecsElapsed() / 1e9, 'f', 1) << " s\n";
    return failures ? 1 : 0;
}
