#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Velora::Test {

// Checks written movies with the ffmpeg and ffprobe tools.
class MovieProbe
{
public:
    // Runs a tool; its standard output, or a null array when it fails.
    static QByteArray run(const QString& program, const QStringList& arguments);
    // ffprobe's description of a file, frames counted: {"streams": [...], "format": {...}}. A file
    // probed before, as it was then (size and time), is not probed again.
    static QJsonObject probe(const QString& file);
    // The first stream of a codec type ("video", "audio") in a probe, empty when none.
    static QJsonObject stream(const QJsonObject& probe, const QString& codecType);
    static int streamCount(const QJsonObject& probe);
    // What ffmpeg's field detector (idet) finds in most of a movie's frames: "TFF", "BFF",
    // "Progressive" or "Undetermined"; empty when it cannot be run.
    static QString fieldVerdict(const QString& movie);
    // Where the bytes of each packet of a file's stream ("v:0", "a:0") start, and how many
    // they are, in the stream's order.
    static QList<QPair<qint64, qint64>> packets(const QString& file, const QString& stream);
    // The presentation times of a file's pictures (its first video stream) in seconds from its
    // first picture's, in presentation order.
    static QVector<double> pictureTimes(const QString& file);
    // A file's first sound stream as mono signed 16-bit samples at the rate.
    static QByteArray monoSound(const QString& file, int rate);
    // Packed YUY2 frames of a lavfi test source, as raw bytes.
    static QByteArray testFrames(const QString& source, QSize size, int frames, bool fullRange = false);
    // Every frame of a movie's first video stream decoded to a raw pixel format.
    static QByteArray decodedFrames(const QString& file, const QString& pixelFormat);
    // A stream of a file ("v:0", "a:0") decoded to raw bytes with ffmpeg's output options (filters,
    // formats, the muxer).
    struct Decoding
    {
        QString file;
        QStringList options;
        QString stream = QStringLiteral("v:0");
    };
    // Every decoding in one run of the ffmpeg tool, whose start costs more than a small movie's
    // decoding; their bytes in order, or all null when the run fails.
    static QList<QByteArray> decode(const QList<Decoding>& decodings);
    // The output options of luma(): limited-range 4:2:0 frames at the size, each picture once.
    static QStringList lumaOptions(QSize size);
    // The luma planes of packed YUY2 frames and of planar 4:2:0 frames of a size.
    static QByteArray lumaOfYuy2(const QByteArray& frames);
    static QByteArray lumaOf420(const QByteArray& frames, QSize size);
    // The limited-range luma planes of every frame of a movie's first video stream at a size.
    static QByteArray luma(const QString& movie, QSize size);
    // Peak signal-to-noise ratio in dB of two byte images of the same length.
    static double psnr(const QByteArray& a, const QByteArray& b);

private:
    struct Probed
    {
        qint64 size = -1;
        qint64 modified = 0;
        QJsonObject probe;
    };
    static QHash<QString, Probed> s_probes;
};

} // namespace Velora::Test
