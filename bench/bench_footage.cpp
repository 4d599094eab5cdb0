// bench_footage: footage as cameras and phones write it, beyond square progressive pictures at
// a constant rate: anamorphic SD (16:9 and 4:3 PAL, 4:3 NTSC) and HDV, 1080i50 and 576i50,
// a phone's variable rate, odd sizes and a burst-damaged HEVC file. Each clip is natural content
// made at bench time (a photograph of mate-backgrounds moved with zoompan, with sensor noise, and
// the speech of alsa-utils), with the picture's number as a bar code along its bottom edge, and
// is exported with a neutral grade at the source's size through the real export path. Printed
// for the source and the export, side by side: size, sample and display aspect, field order and
// the verdict of ffmpeg's field detector (idet), frames, the source pictures the export dropped
// and the frames it repeated (from the bar codes), how far the last frame's picture is from its
// time, how much sooner the sound ends than the picture, and the export's PSNR against the
// source with both shown at the source's display aspect (for an interlaced source, also against
// it as ffmpeg's bwdif shows it on a progressive screen). The export's own log lines about
// these follow each clip. Run it under an X server:
//     xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_footage [clip names]
#include "bench/BenchExportJob.h"
#include "bench/BenchRoot.h"
#include "gpu/FitMethod.h"
#include "platform/MediaFoundationStartup.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/ExportJob.h"
#include "render/t_OutputSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOffscreenSurface>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

using namespace Velora;

namespace {

const char Photograph[] = "/usr/share/backgrounds/mate/nature/TwoWings.jpg";
const char Speech[] = "/usr/share/sounds/alsa/Front_Center.wav";
constexpr int Bits = 16;

struct Clip
{
    const char* name;
    // The picture as shown (square pixels), the rate it is made at, its length.
    QSize shown;
    QString rate;
    double seconds;
    // Filters after the bar code (squeezing, interlacing, dropping pictures), the encoding and
    // the container's extension.
    QString filters;
    QStringList encoding;
    QString extension;
    // A burst of changed bytes in the middle of the file.
    bool damaged = false;
};

QStringList x264(const QString& pixels = "yuv420p")
{
    return {"-c:v",     "libx264", "-preset", "veryfast", "-crf", "16",
            "-pix_fmt", pixels,    "-c:a",    "aac",      "-b:a", "128k"};
}

QStringList interlacedX264(const char* order)
{
    return x264() + QStringList{"-flags", "+ildct+ilme", "-x264opts", QString("%1=1").arg(order)};
}

QStringList mpeg2(const QString& container)
{
    return {"-c:v", "mpeg2video", "-q:v", "2", "-g", "12", "-c:a", "mp2", "-b:a", "192k", "-f", container};
}

QList<Clip> clips()
{
    return {
        {"pal-16x9", {1024, 576}, "25", 3, "scale=720:576,setsar=64/45", x264(), "mp4"},
        {"pal-4x3", {768, 576}, "25", 3, "scale=720:576,setsar=16/15", mpeg2("mpeg"), "mpg"},
        {"ntsc-4x3", {640, 480}, "30000/1001", 3, "scale=720:480,setsar=8/9", x264(), "mov"},
        {"hdv-1440", {1920, 1080}, "25", 2, "scale=1440:1080,setsar=4/3", mpeg2("mpegts"), "m2t"},
        {"1080i50-tff",
         {1920, 1080},
         "50",
         2,
         "tinterlace=interleave_top,fieldorder=tff",
         interlacedX264("tff") + QStringList{"-f", "mpegts"},
         "mts"},
        {"576i50-bff",
         {1024, 576},
         "50",
         3,
         "scale=720:576,setsar=64/45,tinterlace=interleave_bottom,fieldorder=bff",
         interlacedX264("bff"),
         "mp4"},
        {"phone-vfr-h264",
         {640, 360},
         "30",
         10,
         "select='not(between(t\\,2\\,5)*eq(mod(n\\,3)\\,2))'",
         x264() + QStringList{"-fps_mode", "vfr", "-video_track_timescale", "600"},
         "mp4"},
        {"phone-vfr-hevc",
         {640, 360},
         "30",
         10,
         "select='not(between(t\\,2\\,5)*eq(mod(n\\,3)\\,2))'",
         QStringList{"-c:v", "libx265", "-x265-params", "log-level=error", "-crf", "18", "-tag:v", "hvc1",
                     "-c:a", "aac", "-fps_mode", "vfr", "-video_track_timescale", "600"},
         "mov"},
        {"odd-721x481", {721, 481}, "25", 2, "", x264("yuv444p"), "mp4"},
        {"odd-720x481", {720, 481}, "25", 2, "", x264("yuv444p"), "mp4"},
        {"hevc-burst",
         {640, 360},
         "25",
         4,
         "",
         QStringList{"-c:v", "libx265", "-x265-params", "log-level=error", "-g", "25", "-c:a", "aac"},
         "mp4",
         true},
    };
}

QByteArray run(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return QByteArray();
    }
    if (errors)
        *errors = process.readAllStandardError();
    const QByteArray output = process.readAllStandardOutput();
    return output.isNull() ? QByteArray("") : output;
}

// The photograph drifting and zooming with fresh noise, the picture's number as a bar code of
// 16 white or black blocks along the bottom, and the speech under it.
QString makeClip(const Clip& clip, const QString& folder)
{
    const QString path = QString("%1/%2.%3").arg(folder, clip.name, clip.extension);
    const QSize s = clip.shown;
    const int bar = std::max(8, s.height() / 24);
    QString graph =
        QString("[0:v]scale=2560:1600,zoompan=z='1.05+0.002*in':x='(iw-iw/zoom)*in/400':"
                "y='(ih-ih/zoom)/2':d=1:s=%1x%2:fps=%3,noise=alls=8:allf=t,format=yuv420p[picture];"
                "color=black:s=%1x%4:r=%3,format=yuv420p,"
                "geq=lum='if(bitand(N\\,pow(2\\,floor(X*%5/W)))\\,235\\,16)':cb=128:cr=128[bar];"
                "[picture][bar]overlay=0:H-h:shortest=1")
            .arg(s.width())
            .arg(s.height())
            .arg(clip.rate)
            .arg(bar)
            .arg(Bits);
    if (!clip.filters.isEmpty())
        graph += "," + clip.filters;
    graph += "[v]";
    const QStringList arguments =
        QStringList{
            "-v",  "error",    "-y",           "-loop", "1",   "-framerate", clip.rate,
            "-i",  Photograph, "-stream_loop", "-1",    "-i",  Speech,       "-filter_complex",
            graph, "-map",     "[v]",          "-map",  "1:a", "-t",         QString::number(clip.seconds),
            "-ac", "2",        "-ar",          "48000"} +
        clip.encoding + QStringList{path};
    if (run("ffmpeg", arguments).isNull())
        return QString();
    if (clip.damaged) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return QString();
        QByteArray bytes = file.readAll();
        // A burst as a card's read error leaves it: 6 kB from the middle, scrambled.
        for (int i = bytes.size() / 2; i < bytes.size() / 2 + 6000 && i < bytes.size(); ++i)
            bytes[i] = char((uchar(bytes[i]) * 7 + 13) & 0xFF);
        file.seek(0);
        file.write(bytes);
    }
    return path;
}

QJsonObject probe(const QString& movie)
{
    return QJsonDocument::fromJson(
               run("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-of", "json", movie}))
        .object();
}

QJsonObject stream(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& each : probed.value("streams").toArray()) {
        if (each.toObject().value("codec_type").toString() == type)
            return each.toObject();
    }
    return QJsonObject();
}

double ratio(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression("[:/]"));
    if (parts.size() != 2 || parts[1].toDouble() == 0.0)
        return 1.0;
    return parts[0].toDouble() / parts[1].toDouble();
}

// What ffmpeg's field detector finds over the whole movie: the majority of its multi-frame verdicts.
QString fieldVerdict(const QString& movie)
{
    QByteArray errors;
    run("ffmpeg", {"-v", "info", "-nostats", "-i", movie, "-map", "0:v:0", "-vf", "idet", "-f", "null", "-"},
        &errors);
    const QRegularExpressionMatch m =
        QRegularExpression(
            "Multi frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+) Undetermined: *(\\d+)")
            .match(QString::fromLatin1(errors));
    if (!m.hasMatch())
        return "?";
    const int tff = m.captured(1).toInt();
    const int bff = m.captured(2).toInt();
    const int progressive = m.captured(3).toInt();
    const int undetermined = m.captured(4).toInt();
    const int most = std::max({tff, bff, progressive, undetermined});
    const QString name = most == tff           ? "TFF"
                         : most == bff         ? "BFF"
                         : most == progressive ? "progressive"
                                               : "undetermined";
    return QString("%1 (%2/%3)").arg(name).arg(most).arg(tff + bff + progressive + undetermined);
}

// Each picture's bar code in presentation order, -1 where it cannot be read (woven fields),
// and its time in seconds from the first.
void numbersAndTimes(const QString& movie, QList<int>* numbers, QList<double>* times)
{
    constexpr int Columns = Bits * 4;
    const QByteArray codes =
        run("ffmpeg", {"-v", "error", "-i", movie, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                       QString("crop=iw:ih/40:0:ih-ih/40-2,scale=%1:1:flags=area,format=gray").arg(Columns),
                       "-f", "rawvideo", "-"});
    for (int at = 0; at + Columns <= codes.size(); at += Columns) {
        int number = 0;
        for (int bit = 0; bit < Bits && number >= 0; ++bit) {
            const int value = (uchar(codes[at + bit * 4 + 1]) + uchar(codes[at + bit * 4 + 2])) / 2;
            if (value > 60 && value < 190)
                number = -1;
            else if (value >= 190)
                number |= 1 << bit;
        }
        numbers->append(number);
    }
    const QList<QByteArray> lines =
        run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                        "frame=best_effort_timestamp_time", "-of", "csv=p=0", movie})
            .split('\n');
    // MPEG program and transport streams add an empty field (and lines) after the time.
    for (const QByteArray& line : lines) {
        const QByteArray time = line.split(',').first().trimmed();
        if (!time.isEmpty())
            times->append(time.toDouble());
    }
    const double first = times->isEmpty() ? 0.0 : times->first();
    for (double& time : *times)
        time -= first;
}

// Both pictures scaled to square pixels at their display aspect, fitted into the source's display
// size; the source as ffmpeg's bwdif shows it with deinterlace. Their times are taken to the
// millisecond, so that a picture is paired with the source's at its own time though the two files
// keep it in other time scales (the export's can put it a few microseconds before the source's,
// which the filter would pair with the source's picture before).
QString psnr(const QString& exported, const QString& source, QSize box, bool deinterlace)
{
    const QString fit = QString("scale=trunc(iw*sar/2)*2:ih,setsar=1,scale=%1:%2:force_original_aspect_ratio="
                                "decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2,format=yuv420p,setpts=PTS-STARTPTS,"
                                "settb=1/1000")
                            .arg(box.width())
                            .arg(box.height());
    QByteArray errors;
    run("ffmpeg",
        {"-v", "info", "-nostats", "-i", exported, "-i", source, "-lavfi",
         QString("[0:v]%1[a];[1:v]%2%1[b];[a][b]psnr").arg(fit, deinterlace ? "bwdif=mode=send_frame," : ""),
         "-f", "null", "-"},
        &errors);
    const QRegularExpressionMatch m =
        QRegularExpression("average:([0-9.inf]+)").match(QString::fromLatin1(errors));
    return m.hasMatch() ? m.captured(1) + " dB" : "?";
}

struct Side
{
    QString size;
    QString aspects;
    QString fields;
    int frames = 0;
    double pictureSeconds = 0.0;
    double soundSeconds = 0.0;
};

Side describe(const QString& movie)
{
    Side side;
    const QJsonObject probed = probe(movie);
    const QJsonObject video = stream(probed, "video");
    const QJsonObject audio = stream(probed, "audio");
    side.size = QString("%1x%2").arg(video.value("width").toInt()).arg(video.value("height").toInt());
    const QString sar = video.value("sample_aspect_ratio").toString("1:1");
    const double display =
        double(video.value("width").toInt()) * ratio(sar) / std::max(1, video.value("height").toInt());
    side.aspects = QString("%1, %2").arg(sar).arg(display, 0, 'f', 3);
    side.fields = video.value("field_order").toString("unknown") + ", idet " + fieldVerdict(movie);
    side.frames = video.value("nb_read_frames").toString().toInt();
    side.pictureSeconds = video.value("duration").toString().toDouble();
    side.soundSeconds = audio.value("duration").toString().toDouble();
    return side;
}

QStringList s_log;

void keepLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const QRegularExpression wanted(
        "repeat|conceal|drop|damag|even|round|interlac|aspect|shorter|slot",
        QRegularExpression::CaseInsensitiveOption);
    if (type == QtCriticalMsg || type == QtFatalMsg || message.contains(wanted))
        s_log << message.simplified();
}

} // namespace

int main(int argc, char** argv)
{
    BenchRoot root;
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    av_log_set_level(AV_LOG_QUIET);
    if (!root.writeDataRoot()) {
        std::fprintf(stderr, "cannot write the data root\n");
        return 1;
    }
    qInstallMessageHandler(keepLog);
    MFStartup(MF_VERSION);
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());
    const QStringList wanted = app.arguments().mid(1);
    const QString folder = root.filePath("clips");
    QDir().mkpath(folder);

    out << "| clip | | size | sample, display aspect | field order, idet | frames | dropped | repeated | "
           "picture late at end | sound short at end | PSNR |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Clip& clip : clips()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(clip.name)))
            continue;
        const QString path = makeClip(clip, folder);
        if (path.isEmpty()) {
            out << "| " << clip.name << " | cannot be made |\n";
            continue;
        }
        AssetMetadata asset;
        if (!BenchExportJob::fillAsset(path, &asset)) {
            out << "| " << clip.name << " | cannot be read |\n";
            continue;
        }
        const QString destination = root.filePath(QString("exports/") + clip.name);
        QDir().mkpath(destination);
        ClipSettings neutral;
        neutral.setStockLUTAmount(0);
        neutral.setStockCurveAmount(0);
        neutral.setGrainAmount(0);
        SequenceItem item(&asset, &neutral, 0, asset.frames, QUuid::createUuid());
        const auto settings =
            BenchExportJob::outputSettings(destination, 0, QSize(asset.width, asset.height), Stretch);
        s_log.clear();
        const bool exported = BenchExportJob::run(&item, settings.get(), surface.get());
        const QString movie = destination + "/" + QFileInfo(path).completeBaseName() + ".mov";

        const Side source = describe(path);
        QList<int> sourceNumbers;
        QList<double> sourceTimes;
        numbersAndTimes(path, &sourceNumbers, &sourceTimes);
        out << "| " << clip.name << " | source | " << source.size << " | " << source.aspects << " | "
            << source.fields << " | " << source.frames << " (record " << asset.frames << " at "
            << QString::number(double(asset.fpsNumerator) / std::max(1u, asset.fpsDenominator), 'f', 3)
            << ") | | | | " << QString::number(source.pictureSeconds - source.soundSeconds, 'f', 3)
            << " s | |\n";
        if (!exported || !QFileInfo::exists(movie)) {
            out << "| | export | failed | | | | | | | | |\n";
        } else {
            const Side done = describe(movie);
            QList<int> numbers;
            QList<double> times;
            numbersAndTimes(movie, &numbers, &times);
            QString dropped = "-";
            QString repeated = "-";
            QString late = "-";
            if (!numbers.contains(-1) && !sourceNumbers.contains(-1) && !numbers.isEmpty()) {
                int lost = 0;
                for (int number : sourceNumbers)
                    lost += numbers.contains(number) ? 0 : 1;
                int again = 0;
                for (int k = 1; k < numbers.size(); ++k)
                    again += numbers[k] == numbers[k - 1] ? 1 : 0;
                dropped = QString::number(lost);
                repeated = QString::number(again);
                // The last: a still picture can carry the same number more than once.
                const int shown = sourceNumbers.lastIndexOf(numbers.last());
                if (shown >= 0 && shown < sourceTimes.size() && numbers.size() <= times.size())
                    late = QString("%1 ms").arg(
                        std::lround((times[numbers.size() - 1] - sourceTimes[shown]) * 1000));
            }
            const bool interlaced = source.fields.startsWith("tt") || source.fields.startsWith("bb") ||
                                    source.fields.startsWith("tb") || source.fields.startsWith("bt");
            const double sar = ratio(source.aspects.section(',', 0, 0));
            // Even sides: the comparison is in 4:2:0, which an odd size cannot be.
            const QSize box(int(std::lround(asset.width * sar / 2.0)) * 2, (asset.height + 1) / 2 * 2);
            QString quality = psnr(movie, path, box, false);
            if (interlaced)
                quality += ", " + psnr(movie, path, box, true) + " against bwdif";
            out << "| | export | " << done.size << " | " << done.aspects << " | " << done.fields << " | "
                << done.frames << " | " << dropped << " | " << repeated << " | " << late << " | "
                << QString::number(done.pictureSeconds - done.soundSeconds, 'f', 3) << " s | " << quality
                << " |\n";
        }
        for (const QString& line : s_log)
            out << "|  | log: " << line.left(200).replace('|', '/') << " |\n";
        out.flush();
    }
    surface.reset();
    MFShutdown();
    return 0;
}
