// Times a graded movie export against the ffmpeg tool on the same clip with the same x264
// settings: a plain transcode and a filter chain that does comparable work (a 3-D LUT written
// from the same stock data, noise, eq, colorbalance). Also compares the peak memory of exports
// of a short and a long clip. Figures only; nothing is asserted. Run under an X server (Xvfb).
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "film/FilmStockHelper.h"
#include "media/WinSourceReader.h"
#include "platform/MediaFoundationStartup.h"
#include "platform/mf/MFSinkVideoEncoder.h"
#include "render/ExportJob.h"
#include "render/OutputControls.h"
#include "render/t_OutputSettings.h"
#include "tools/DataRootGenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace Velora;

namespace {

constexpr int Rate = 25;
constexpr int HighQuality = 100;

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

QString makeClip(const QString& folder, int seconds)
{
    const QString path = QString("%1/clip%2s.mp4").arg(folder).arg(seconds);
    const bool made =
        runTool("ffmpeg", {"-v",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           QString("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(Rate).arg(seconds),
                           "-f",
                           "lavfi",
                           "-i",
                           QString("sine=f=440:r=48000:d=%1").arg(seconds),
                           "-ac",
                           "2",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-crf",
                           "18",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           path});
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

ClipSettings fullLook()
{
    ClipSettings look;
    look.setSourceType(LutProfile);
    look.setStockLUTAmount(100);
    look.setStockCurveAmount(100);
    look.setGrainAmount(100);
    look.setExposure(0.3f);
    look.setKelvin(4800.0f);
    look.setLow({0.2, 3.5});
    look.setMid({0.1, 1.0});
    look.setHigh({0.15, 5.0});
    look.setSaturation(1.2f);
    look.setHistogramSliderData({0.05f, 0.5f, 0.95f});
    return look;
}

bool fillAsset(const QString& path, AssetMetadata* asset)
{
    asset->path = path;
    asset->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    return reader.initializeFromMetadata(asset) && reader.fillMetadata();
}

// One export job on a thread of its own, as the render thread runs it.
bool runJob(const SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface)
{
    std::atomic<bool> running{true};
    bool result = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ExportJob job(&running, surface);
        result = job.run(item, settings);
    }));
    thread->start(QThread::HighestPriority);
    thread->wait();
    return result;
}

// Exports the clip at "H.264 - High Quality"; the wall time in seconds, -1 on failure.
double exportClip(const QString& clip, const QString& destination, QOffscreenSurface* surface)
{
    AssetMetadata asset;
    if (!fillAsset(clip, &asset))
        return -1.0;
    ClipSettings look = fullLook();
    SequenceItem item(&asset, &look, 0, asset.frames, QUuid::createUuid());
    OutputControls controls;
    controls.overwriteExisting = true;
    controls.destination = destination;
    controls.formats = QStringList{t_OutputSettings::FormatNames, t_OutputSettings::FormatNames + 4};
    controls.width = asset.width;
    controls.height = asset.height;
    controls.stretch = 2;
    std::unique_ptr<t_OutputSettings> settings(t_OutputSettings::build(controls));
    return timed([&] { return runJob(&item, settings.get(), surface); });
}

long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir folder;
    qputenv("PROGRAMDATA", folder.path().toUtf8());
    if (!DataRootGenerator(folder.path()).writeAll()) {
        out << "cannot write the data root\n";
        return 1;
    }
    MFStartup(MF_VERSION);
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());

    // Child mode: export one clip length and report the peak memory.
    if (argc == 3 && QByteArray(argv[1]) == "--memory") {
        const QString clip = makeClip(folder.path(), QByteArray(argv[2]).toInt());
        const long before = peakMemoryKb();
        const double seconds = exportClip(clip, folder.path(), surface.get());
        out << "peak_kb " << peakMemoryKb() << " before_kb " << before << " seconds " << seconds << "\n";
        return seconds < 0 ? 1 : 0;
    }

    out << "cores: " << QThread::idealThreadCount() << "\n";
    const QString clip = makeClip(folder.path(), 10);
    const int frames = 10 * Rate;
    const QString cube = folder.path() + "/stock.cube";
    if (clip.isEmpty() || !writeCube(cube, fullLook())) {
        out << "cannot prepare the clip or the LUT\n";
        return 1;
    }
    const double ours = exportClip(clip, folder.path(), surface.get());
    const double plain = timed([&] {
        return runTool("ffmpeg", QStringList{"-v", "error", "-y", "-i", clip} + x264Arguments() +
                                     QStringList{folder.path() + "/plain.mov"});
    });
    const QString chain =
        QString("lut3d=%1,noise=alls=14:allf=t,eq=brightness=0.03:gamma=1.05:saturation=1.2,"
                "colorbalance=rs=0.05:gm=0.02:bh=-0.05")
            .arg(cube);
    const double filtered = timed([&] {
        return runTool("ffmpeg", QStringList{"-v", "error", "-y", "-i", clip, "-vf", chain} +
                                     x264Arguments() + QStringList{folder.path() + "/filtered.mov"});
    });
    auto line = [&](const char* name, double seconds) {
        out << name << ": " << seconds << " s, " << (seconds > 0 ? frames / seconds : 0.0) << " frames/s\n";
    };
    line("graded export (ours)", ours);
    line("ffmpeg plain transcode", plain);
    line("ffmpeg filter chain", filtered);
    out << "ours / filter chain: " << ours / filtered << "\n";
    out << "ours / plain transcode: " << ours / plain << "\n";
    out.flush();

    for (const char* seconds : {"10", "60"}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--memory", seconds});
        child.waitForFinished(-1);
        out << seconds << " s clip: " << child.readAllStandardOutput().trimmed() << "\n";
    }
    MFShutdown();
    return 0;
}
