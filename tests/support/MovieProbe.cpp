/*
 * Starts the ffmpeg and ffprobe command-line tools and turns their output into values a test can
 * compare. Most calls go through run(), which waits for the tool and returns its standard output;
 * the readers above it parse JSON, CSV or raw samples. Probes are kept in a static table without a
 * lock. For picture comparisons, lumaOfYuy2() and lumaOf420() bring source and decoded frames to
 * plain luma planes, which psnr() then measures.
 */
#include "tests/support/MovieProbe.h"

#include "tests/support/EventWait.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace Velora::Test {

QHash<QString, MovieProbe::Probed> MovieProbe::s_probes;

QByteArray MovieProbe::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(EventWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return QByteArray();
    }
    const QByteArray output = process.readAllStandardOutput();
    // Keeps success without output apart from failure: the first is empty but not null, and
    // decode() tells them apart with isNull().
    return output.isNull() ? QByteArray("") : output;
}

QJsonObject MovieProbe::probe(const QString& file)
{
    const QFileInfo info(file);
    const QString key = info.absoluteFilePath();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const auto known = s_probes.constFind(key);
    // A kept probe counts only while size and modification time both match, so a movie written
    // anew under the same path is normally probed again.
    if (info.exists() && known != s_probes.constEnd() && known->size == info.size() &&
        known->modified == modified)
        return known->probe;
    const QByteArray json = run(
        "ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", file});
    const QJsonObject probe = QJsonDocument::fromJson(json).object();
    // A failed probe is not kept, so the next call tries again.
    if (!probe.isEmpty() && info.exists())
        s_probes.insert(key, Probed{info.size(), modified, probe});
    return probe;
}

QJsonObject MovieProbe::stream(const QJsonObject& probe, const QString& codecType)
{
    for (const QJsonValue& stream : probe.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == codecType)
            return stream.toObject();
    }
    return QJsonObject();
}

int MovieProbe::streamCount(const QJsonObject& probe)
{
    return probe.value("streams").toArray().size();
}

QString MovieProbe::fieldVerdict(const QString& movie)
{
    QProcess tool;
    // Not through run(), because idet reports its counts on standard error, which run() discards
    // on success.
    tool.start("ffmpeg", {"-nostats", "-i", movie, "-map", "0:v:0", "-vf", "idet", "-f", "null", "-"});
    if (!tool.waitForFinished(EventWaitMs))
        return QString();
    const QRegularExpressionMatch found =
        QRegularExpression("Multi frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+) "
                           "Undetermined: *(\\d+)")
            .match(QString::fromLatin1(tool.readAllStandardError()));
    if (!found.hasMatch())
        return QString();
    const QStringList names{"TFF", "BFF", "Progressive", "Undetermined"};
    // Capture groups count from 1 and names from 0. Counts of 0, 2, 48 and 0 leave most at 3,
    // which is names[2], "Progressive". On a tie the earlier name stays.
    int most = 1;
    for (int i = 2; i <= 4; ++i) {
        if (found.captured(i).toInt() > found.captured(most).toInt())
            most = i;
    }
    return names[most - 1];
}

QList<QPair<qint64, qint64>> MovieProbe::packets(const QString& file, const QString& stream)
{
    const QJsonArray packets =
        QJsonDocument::fromJson(run("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                                "packet=pos,size", "-of", "json", file}))
            .object()
            .value("packets")
            .toArray();
    QList<QPair<qint64, qint64>> spans;
    // ffprobe writes these numbers as JSON strings, hence the way through toString(); a missing
    // field reads as 0.
    for (const QJsonValue& each : packets)
        spans << qMakePair(each.toObject().value("pos").toString().toLongLong(),
                           each.toObject().value("size").toString().toLongLong());
    return spans;
}

QByteArray MovieProbe::monoSound(const QString& file, int rate)
{
    return run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar",
                                          QString::number(rate), "-f", "s16le", "-"});
}

QVector<double> MovieProbe::pictureTimes(const QString& file)
{
    QVector<double> times;
    const QByteArray listed = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "frame=best_effort_timestamp_time", "-of", "csv=p=0", file});
    // MPEG program and transport streams add an empty field after the time.
    for (const QByteArray& line : listed.split('\n')) {
        const QByteArray time = line.split(',').first().trimmed();
        if (!time.isEmpty())
            times << time.toDouble();
    }
    // Sorted before the first time is taken off, so the smallest becomes zero: 1.48, 1.40 and 1.44
    // give 0, 0.04 and 0.08.
    std::sort(times.begin(), times.end());
    const double first = times.isEmpty() ? 0.0 : times.first();
    for (double& time : times)
        time -= first;
    return times;
}

QByteArray MovieProbe::testFrames(const QString& source, QSize size, int frames, bool fullRange)
{
    // For the source testsrc at 64x32 this gives "testsrc=size=64x32:rate=25,format=yuyv422", and
    // each frame is 64 * 32 * 2 = 4096 bytes.
    const QString filter = QString("%1=size=%2x%3:rate=25,format=yuyv422%4")
                               .arg(source)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(fullRange ? ",scale=out_range=full" : "");
    return run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", filter, "-frames:v", QString::number(frames),
                          "-f", "rawvideo", "-pix_fmt", "yuyv422", "-"});
}

QByteArray MovieProbe::decodedFrames(const QString& file, const QString& pixelFormat)
{
    return run("ffmpeg",
               {"-v", "error", "-i", file, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"});
}

// Builds a single command line with each distinct file as one input and each decoding as one
// output, written to a temporary folder under its index. The result has one entry per decoding
// even when the run fails.
QList<QByteArray> MovieProbe::decode(const QList<Decoding>& decodings)
{
    QList<QByteArray> outputs;
    for (int i = 0; i < decodings.size(); ++i)
        outputs << QByteArray();
    QTemporaryDir folder;
    if (!folder.isValid() || decodings.isEmpty())
        return outputs;
    QStringList inputs;
    QStringList arguments{"-v", "error", "-nostdin"};
    for (const Decoding& each : decodings) {
        // The place in this list is the input's number for -map. Decodings of a.mov (v:0), a.mov
        // (a:0) and b.mov (v:0) map 0:v:0, 0:a:0 and 1:v:0.
        if (!inputs.contains(each.file)) {
            inputs << each.file;
            arguments << "-i" << each.file;
        }
    }
    // ffmpeg applies output options to the next output file named, so each decoding's map and
    // options have to stand before its own path.
    for (int i = 0; i < decodings.size(); ++i)
        arguments << "-map"
                  << QString("%1:%2").arg(inputs.indexOf(decodings[i].file)).arg(decodings[i].stream)
                  << decodings[i].options << "-y" << folder.filePath(QString::number(i));
    if (run("ffmpeg", arguments).isNull())
        return outputs;
    for (int i = 0; i < decodings.size(); ++i) {
        QFile raw(folder.filePath(QString::number(i)));
        if (raw.open(QIODevice::ReadOnly))
            outputs[i] = raw.readAll();
        // After a successful run no entry stays null, so null means that the run failed.
        if (outputs[i].isNull())
            outputs[i] = QByteArray("");
    }
    return outputs;
}

// Full-range movies are brought to limited range here, so that their luma can be compared with
// that of limited-range sources.
QStringList MovieProbe::lumaOptions(QSize size)
{
    // Each stored picture once, whatever the movie's timing: no frames repeated or dropped to a rate.
    return {
        "-vf",       QString("scale=%1:%2:in_range=auto:out_range=tv").arg(size.width()).arg(size.height()),
        "-fps_mode", "passthrough",
        "-f",        "rawvideo",
        "-pix_fmt",  "yuv420p"};
}

QByteArray MovieProbe::lumaOfYuy2(const QByteArray& frames)
{
    QByteArray luma(frames.size() / 2, '\0');
    // YUY2 stores two pixels as Y U Y V, so the even bytes are the luma.
    for (int i = 0; i < luma.size(); ++i)
        luma[i] = frames[2 * i];
    return luma;
}

// A frame is the luma plane followed by two chroma planes of a quarter its size: at 4x2, 8 bytes
// of luma and 4 of chroma. The size has to be even and not empty, as the loop steps by it; an
// incomplete last frame is left out.
QByteArray MovieProbe::lumaOf420(const QByteArray& frames, QSize size)
{
    const int plane = size.width() * size.height();
    QByteArray luma;
    for (int offset = 0; offset + plane * 3 / 2 <= frames.size(); offset += plane * 3 / 2)
        luma += frames.mid(offset, plane);
    return luma;
}

QByteArray MovieProbe::luma(const QString& movie, QSize size)
{
    return lumaOf420(
        run("ffmpeg", QStringList{"-v", "error", "-i", movie, "-map", "0:v:0"} << lumaOptions(size) << "-"),
        size);
}

// Identical images give 99 instead of infinity; empty ones or ones of different length give 0. If
// every byte is off by 5, the mean square is 25 and the result about 34.15 dB.
double MovieProbe::psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0.0;
    double squares = 0.0;
    for (int i = 0; i < a.size(); ++i) {
        // char may be signed, and without the cast 127 and 128 could be 255 apart instead of 1.
        const double difference = double(uchar(a[i])) - double(uchar(b[i]));
        squares += difference * difference;
    }
    const double mse = squares / a.size();
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace Velora::Test
