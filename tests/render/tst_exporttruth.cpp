// Neutral exports of real kinds of camera and phone footage, held against the source and against
// a plain x264 encode of it at the export's rate factor; sources that end early; AAC at low
// sample rates.
#include "libav/ConcealmentLog.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QOffscreenSurface>
#include <QTest>
#include <QVector>

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

Q_DECLARE_METATYPE(QSize)

namespace {

// "H.264 - High Quality": x264 at rate factor 12 with the "fast" preset.
const QStringList PlainX264{"-c:v", "libx264", "-crf", "12", "-preset", "fast"};

// Output options of the luma samples of every frame, without any range conversion, with the
// filters given after them.
QStringList lumaPlanes(const QString& filters = QString())
{
    // extractplanes hands over the stored luma plane as it is, and rawvideo adds no headers, so
    // the output is nothing but the planes of the frames one after another. Extra filters run
    // after the extraction and so see a picture of luma alone.
    return {"-vf", filters.isEmpty() ? "extractplanes=y" : "extractplanes=y," + filters, "-f", "rawvideo"};
}

// Decoded samples in 8-bit codes (deeper samples scaled, not rounded).
QVector<double> samplesOf(const QByteArray& raw, int depth)
{
    // Above 8 bits each sample takes two bytes, so the count is half the byte size. At depth 10
    // the scale is 1/4: code 515 becomes 128.75, and the fraction is kept so that small level
    // errors still show.
    QVector<double> values;
    if (depth > 8) {
        const auto* samples = reinterpret_cast<const quint16*>(raw.constData());
        const double scale = 1.0 / (1 << (depth - 8));
        for (int i = 0; i < raw.size() / 2; ++i)
            values << samples[i] * scale;
    } else {
        // char may be signed, and then code 200 would read as -56 without the cast.
        for (char sample : raw)
            values << double(uchar(sample));
    }
    return values;
}

// Peak signal-to-noise ratio in dB for 8-bit codes. Sets of different size, or empty ones, give 0,
// the worst result, and equal ones give 99 in place of an infinite ratio. An error of one code in
// every sample gives 10 * log10(65025), about 48.1 dB.
double psnr(const QVector<double>& a, const QVector<double>& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0.0;
    double squares = 0.0;
    for (int i = 0; i < a.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    return squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.size() / squares);
}

double mean(const QVector<double>& values)
{
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return values.isEmpty() ? 0.0 : sum / values.size();
}

// How far the picture a sits from the picture b, in pixels along x (or y), from the squared
// differences at whole offsets and the parabola through the best three.
double shift(const QVector<double>& a, const QVector<double>& b, QSize size, bool vertical)
{
    // Both sets hold luma planes of this size back to back. b is indexed by positions worked out
    // from a, so it must be at least as long: the caller compares the sizes first.
    const int plane = size.width() * size.height();
    // The search goes to 2 pixels either way and the parabola needs one more on each side, so
    // offsets reach 3. A margin of 4 keeps every moved position inside its own row and frame.
    const int margin = 4;
    auto difference = [&](int offset) {
        double sum = 0.0;
        // The sum runs over all whole frames, so one offset is found for the entire clip; an
        // incomplete plane at the end is left out.
        for (int frame = 0; frame + plane <= a.size(); frame += plane) {
            for (int y = margin; y < size.height() - margin; ++y) {
                for (int x = margin; x < size.width() - margin; ++x) {
                    const int moved =
                        vertical ? (y + offset) * size.width() + x : y * size.width() + x + offset;
                    const double d = a[frame + y * size.width() + x] - b[frame + moved];
                    sum += d * d;
                }
            }
        }
        return sum;
    };
    // The search starts from no shift, and only a strictly lower sum replaces it, so a flat
    // picture, where all offsets are equal, reports 0.
    int best = 0;
    double lowest = difference(0);
    for (int offset = -2; offset <= 2; ++offset) {
        const double value = difference(offset);
        if (value < lowest) {
            lowest = value;
            best = offset;
        }
    }
    const double before = difference(best - 1);
    const double after = difference(best + 1);
    // The curvature of the parabola through the three sums. With 9 before, 1 at the best offset
    // and 5 after, it is 12, and the lowest point lies 0.5 * (9 - 5) / 12, or 0.167 pixels,
    // towards the lower neighbour. Without a positive curvature there is no lowest point to divide
    // for, and the whole offset is returned.
    const double curve = before - 2 * lowest + after;
    return curve > 0 ? best + 0.5 * (before - after) / curve : double(best);
}

// FFmpeg's log while it lives.
class FfmpegLog
{
public:
    // FFmpeg has one log callback for the whole process, so only one of these should live at a
    // time. The destructor puts ConcealmentLog's handler in place, whatever was set before the
    // constructor ran.
    FfmpegLog() { av_log_set_callback(&FfmpegLog::handle); }
    ~FfmpegLog() { av_log_set_callback(&ConcealmentLog::handle); }
    static QStringList lines()
    {
        // Returns a copy under the lock, since FFmpeg may log from its own threads meanwhile. The
        // lines are static and are never cleared: a second instance would still see those of the
        // first.
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(void*, int level, const char* format, va_list arguments)
    {
        // FFmpeg's levels grow as messages get less serious, so this keeps warnings and errors and
        // drops information and debug output.
        if (level > AV_LOG_WARNING)
            return;
        char line[1024];
        // A longer message is cut to 1023 bytes and the closing zero. The formatting uses only the
        // local buffer, so the lock is needed just for the shared list.
        std::vsnprintf(line, sizeof(line), format, arguments);
        QMutexLocker lock(&s_mutex);
        s_lines << QString::fromUtf8(line).trimmed();
    }
    static QMutex s_mutex;
    static QStringList s_lines;
};
QMutex FfmpegLog::s_mutex;
QStringList FfmpegLog::s_lines;

} // namespace

// Each test makes a clip with the command line tools, exports it through the program's own
// renderer and examines the result with the tools again, so a fault in the program's decoding
// cannot hide one in its encoding.
class TestExportTruth : public QObject
{
    Q_OBJECT
private:
    // Made once in initTestCase, lent to every export as a plain pointer, and handed to the
    // harness's shutDown after the last test.
    std::unique_ptr<QOffscreenSurface> m_surface;

    // A neutral "H.264 - High Quality" export of the whole clip at its own size; the movie's path.
    QString exportMovie(const QString& path, AssetMetadata* asset, QSize size)
    {
        // The asset must be filled before the item is built, because its frame count is the item's
        // end. An empty path returned from here or below means failure, which the callers check
        // before probing the movie.
        if (!ExportHarness::fillAsset(path, asset))
            return QString();
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(asset, &grade, 0, asset->frames, QUuid::createUuid());
        const QString destination =
            TestEnvironment::scratchFolder("out-" + QFileInfo(path).completeBaseName());
        // Format 0 is a movie. The folder takes the clip's base name, as does the movie, so clips
        // exported side by side need different names.
        const auto settings = ExportHarness::outputSettings(destination, 0, size);
        const ExportRun run(&item, settings.get(), m_surface.get());
        if (!run.result)
            qWarning() << "export failed:" << run.errorText;
        return run.result ? destination + "/" + QFileInfo(path).completeBaseName() + ".mov" : QString();
    }

    // A clip cut short: its index promises every frame, its data holds the first video frame only.
    static QString truncatedClip(const QString& name, const QStringList& codec)
    {
        // Ten seconds at 25 fps make 250 frames. faststart places the index ahead of the media
        // data; at the end of the file it would be lost with the cut, and the clip could not be
        // opened at all.
        const QString whole = ClipFactory::make(
            name + "-whole.mov", QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:d=10"}
                                     << ClipFactory::tone(48000, 10) << codec << "-c:a"
                                     << "aac"
                                     << "-movflags"
                                     << "+faststart");
        if (whole.isEmpty())
            return QString();
        // Reads just the first video packet. ffprobe writes its position and size as JSON strings,
        // hence the conversion through text below.
        const QJsonObject packets =
            QJsonDocument::fromJson(MovieProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                                                "-read_intervals", "%+#1", "-show_entries",
                                                                "packet=pos,size", "-of", "json", whole}))
                .object();
        const QJsonObject first = packets.value("packets").toArray().first().toObject();
        // The first byte after that packet: a packet of 1200 bytes at 5000 gives 6200. If the
        // probe fails, both values read as 0 and the check below turns that into an empty path.
        const qint64 end =
            first.value("pos").toString().toLongLong() + first.value("size").toString().toLongLong();
        const QString cut = ClipFactory::folder() + "/" + name + "-cut.mov";
        // QFile::copy refuses to overwrite, so a cut left by an earlier row or run has to go
        // first.
        QFile::remove(cut);
        if (end <= 0 || !QFile::copy(whole, cut) || !QFile::resize(cut, end))
            return QString();
        return cut;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
    }
    void cleanupTestCase() { ExportHarness::shutDown(m_surface); }

    void neutralExportIsTrueToTheSource_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("fullRange");
        // 0 makes a clip without a sound stream.
        QTest::addColumn<int>("channels");
        // Picture detail in every direction, and grain, as camera footage has; colours that RGB
        // holds (the grade works in RGB).
        QTest::newRow("8-bit H.264") << QSize(320, 180)
                                     << QStringList{"-c:v", "libx264", "-crf", "6", "-pix_fmt", "yuv420p"}
                                     << 8 << false << 2;
        QTest::newRow("10-bit 4:2:2 ProRes")
            << QSize(320, 180)
            << QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"} << 10 << false
            << 2;
        // The stretch grows across the picture: at this width it reaches a visible part of a pixel.
        QTest::newRow("10-bit 4:2:2 ProRes, 1080p")
            << QSize(1920, 1080)
            << QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"} << 10 << false
            << 0;
        QTest::newRow("10-bit 4:2:2 H.264")
            << QSize(320, 180) << QStringList{"-c:v", "libx264", "-crf", "6", "-pix_fmt", "yuv422p10le"} << 10
            << false << 2;
        QTest::newRow("full-range MJPEG")
            << QSize(320, 180) << QStringList{"-c:v",        "mjpeg",      "-q:v",
                                              "2",           "-pix_fmt",   "yuvj422p",
                                              "-colorspace", "bt470bg",    "-color_primaries",
                                              "bt470bg",     "-color_trc", "smpte170m"}
            << 8 << true << 0;
        QTest::newRow("SD MPEG-4") << QSize(352, 288) << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << 8
                                   << false << 2;
        // Both sides are even, so nothing is padded here; they are just not multiples of 16, the
        // size of H.264's macroblocks.
        QTest::newRow("odd size, 5.1")
            << QSize(218, 122) << QStringList{"-c:v", "libx264", "-crf", "6", "-pix_fmt", "yuv420p"} << 8
            << false << 6;
        // One longer on both sides, the source's pixels kept and its edges repeated: held against
        // the source padded so by the tool.
        QTest::newRow("odd width and height, MJPEG")
            << QSize(217, 121) << QStringList{"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"} << 8
            << true << 0;
        QTest::newRow("odd height, 10-bit 4:2:2 ProRes")
            << QSize(320, 179)
            << QStringList{"-c:v", "prores_ks", "-profile:v", "2", "-pix_fmt", "yuv422p10le"} << 10 << false
            << 0;
    }
    void neutralExportIsTrueToTheSource()
    {
        const QString name = QTest::currentDataTag();
        QFETCH(QSize, size);
        QFETCH(QStringList, codec);
        QFETCH(int, depth);
        QFETCH(bool, fullRange);
        QFETCH(int, channels);
        // Each run of other characters becomes one hyphen: "10-bit 4:2:2 ProRes, 1080p" gives
        // "10-bit-4-2-2-ProRes-1080p", fit for a file name.
        const QString file = QString(name).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        // Two 1080p frames already hold 4147200 luma samples, against 345600 in six frames of
        // 320x180.
        const int frames = size.width() > 1000 ? 2 : 6;
        // A movie's odd side is one longer, the added column or row a copy of the edge. The
        // pattern comes in even sizes of 4:2:0 only.
        const QSize even(size.width() + size.width() % 2, size.height() + size.height() % 2);
        // For 217x121 the pattern is drawn at 218x122 and loses its right column and bottom row.
        // The crop is done with chroma at every pixel, since subsampled chroma would not allow an
        // odd size.
        const QString crop =
            even == size ? QString()
                         : QString(",format=yuv444p,crop=%1:%2:0:0").arg(size.width()).arg(size.height());
        // The noise is temporal, so every frame differs and a repeated or swapped frame lowers the
        // PSNR.
        QStringList arguments{
            "-f", "lavfi", "-i",
            QString("testsrc2=size=%1x%2:rate=25%3,hue=s=0.6,format=gbrp,noise=alls=10:allf=t")
                .arg(even.width())
                .arg(even.height())
                .arg(crop)};
        if (channels > 0)
            arguments << ClipFactory::tone(48000, 1) << "-ac" << QString::number(channels) << "-c:a"
                      << "aac";
        // The tone lasts a second and the picture at most six frames, 0.24 s; -shortest keeps the
        // sound from running on past it.
        arguments << codec << "-frames:v" << QString::number(frames) << "-shortest";
        // The container follows from the row's name, so renaming a row can change it: "MJPEG"
        // gives avi, "ProRes" gives mov and the rest mp4.
        const QString extension = name.contains("MJPEG") ? "avi" : name.contains("ProRes") ? "mov" : "mp4";
        const QString source = ClipFactory::make(file + "." + extension, arguments);
        QVERIFY(!source.isEmpty());

        AssetMetadata asset;
        const QString movie = exportMovie(source, &asset, size);
        QVERIFY(!movie.isEmpty());
        // The tool pads a subsampled picture by whole chroma samples only (an odd width loses its
        // last column): the luma is padded alone, the plain encode's picture with chroma at every
        // pixel.
        const QString padding = even == size ? QString()
                                             : QString("pad=%1:%2,fillborders=right=%3:bottom=%4:mode=smear")
                                                   .arg(even.width())
                                                   .arg(even.height())
                                                   .arg(size.width() % 2)
                                                   .arg(size.height() % 2);
        const QString chromaAtEveryPixel = fullRange ? "yuvj444p" : depth > 8 ? "yuv444p10le" : "yuv444p";
        // The plain encode and the source's luma in one run of the tool, both movies' in another.
        const QString plain = ClipFactory::folder() + "/" + file + "-plain.mp4";
        QStringList tool{"-v",    "error",      "-y",
                         "-i",    source,       "-map",
                         "0:v:0", "-sws_flags", "bicubic+accurate_rnd+bitexact"};
        if (!padding.isEmpty())
            tool << "-vf"
                 << "format=" + chromaAtEveryPixel + "," + padding;
        // One command with two outputs. Options count for the output named after them, so the x264
        // settings belong to the plain file, and the second -map opens the luma output, which "-"
        // sends to standard output for run to return.
        tool << PlainX264 << "-pix_fmt" << (fullRange ? "yuvj420p" : "yuv420p") << plain << "-map"
             << "0:v:0" << lumaPlanes(padding) << "-";
        const QByteArray sourceLuma = MovieProbe::run("ffmpeg", tool);
        QVERIFY(!sourceLuma.isNull());
        const QList<QByteArray> movies = MovieProbe::decode({{movie, lumaPlanes()}, {plain, lumaPlanes()}});

        // The source is read at its own depth and both movies as 8-bit, all ending up on the same
        // 0 to 255 scale.
        const QVector<double> original = samplesOf(sourceLuma, depth);
        const QVector<double> exported = samplesOf(movies[0], 8);
        const QVector<double> reference = samplesOf(movies[1], 8);
        QVERIFY(!original.isEmpty());
        // Catches a lost or doubled frame as well as a wrong picture size: six frames of 218x122
        // must give 159576 samples. The shift measurement below depends on it.
        QCOMPARE(exported.size(), original.size());
        const double ours = psnr(exported, original);
        const double x264 = psnr(reference, original);
        const double horizontal = shift(exported, original, even, false);
        const double vertical = shift(exported, original, even, true);
        // Signed, positive when the export is brighter. A small even offset hardly moves the PSNR,
        // so it has a limit of its own, a tenth of a code.
        const double level = mean(exported) - mean(original);
        qInfo("%s: PSNR %.2f dB (plain x264 %.2f dB), shift %.3f, %.3f px, mean level %+.3f",
              qPrintable(name), ours, x264, horizontal, vertical, level);
        // The bar moves with the material: grain costs any encoder at this rate factor quality, so
        // the export may fall at most 0.5 dB behind the plain encode and has no fixed figure to
        // reach.
        QVERIFY2(ours >= x264 - 0.5, qPrintable(QString("%1 dB against %2 dB").arg(ours).arg(x264)));
        QVERIFY2(std::abs(horizontal) < 0.05 && std::abs(vertical) < 0.05,
                 qPrintable(QString("%1, %2 px").arg(horizontal).arg(vertical)));
        QVERIFY2(std::abs(level) < 0.1, qPrintable(QString::number(level)));
    }

    void sdColourKeepsItsColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("matrix");
        QTest::newRow("full-range MJPEG tagged BT.601")
            << "sd-mjpeg"
            << QStringList{"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj422p", "-colorspace", "bt470bg"}
            << "avi"
            << "bt470bg";
        // The program reads untagged pictures below 720 lines as BT.601, as players do.
        QTest::newRow("untagged 352x288")
            << "sd-untagged" << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << "mp4"
            << "bt470bg";
    }
    void sdColourKeepsItsColours()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(QString, extension);
        QFETCH(QString, matrix);
        const QString source = ClipFactory::make(
            name + "." + extension,
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25,hue=s=0.6", "-frames:v", "3"}
                << codec);
        QVERIFY(!source.isEmpty());
        AssetMetadata asset;
        const QString movie = exportMovie(source, &asset, QSize(352, 288));
        QVERIFY(!movie.isEmpty());
        const QJsonObject video = MovieProbe::stream(MovieProbe::probe(movie), "video");
        QCOMPARE(video.value("color_space").toString(), matrix);

        // Both decoded to RGB as their tags say (untagged: as BT.601).
        const QStringList rgb{"-f", "rawvideo", "-pix_fmt", "rgb24"};
        // Going to RGB applies the matrix each file is tagged with, so a wrong tag and a wrong
        // conversion both show up as colour errors, which a comparison of luma alone could miss.
        const QList<QByteArray> pictures = MovieProbe::decode({{source, rgb}, {movie, rgb}});
        const QVector<double> original = samplesOf(pictures[0], 8);
        const QVector<double> exported = samplesOf(pictures[1], 8);
        QVERIFY(!original.isEmpty());
        QCOMPARE(exported.size(), original.size());
        const double rgbPsnr = psnr(exported, original);
        // 36 dB allows a root mean square error of about 4 codes out of 255.
        QVERIFY2(rgbPsnr >= 36.0, qPrintable(QString::number(rgbPsnr)));
    }

    // An SD clip delivered at an HD size is in BT.709, as HD is, its colours converted so that it
    // decodes to the source's; at an SD size it keeps the source's matrix. Both decoders.
    void sdClipAtAnHDSizeIsDeliveredInBT709_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("colour");
        const QStringList bt601h264{
            "-c:v",      "libx264",          "-crf",      "6",          "-pix_fmt", "yuv420p", "-colorspace",
            "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m"};
        // The two codecs cover the two decoders: MPEG-4 goes through FFmpeg, H.264 through Media
        // Foundation.
        QTest::newRow("untagged MPEG-4 at 720p")
            << "pal-untagged" << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << QSize(1280, 720) << "bt709";
        QTest::newRow("BT.601 H.264 at 720p") << "pal-bt601" << bt601h264 << QSize(1280, 720) << "bt709";
        // The same clip as in the row above, so the delivered size alone makes the difference: 576
        // lines keep the source's tags, 720 lines change them.
        QTest::newRow("BT.601 H.264 at an SD size")
            << "pal-bt601" << bt601h264 << QSize(1024, 576) << "smpte170m";
    }
    void sdClipAtAnHDSizeIsDeliveredInBT709()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        QFETCH(QSize, size);
        QFETCH(QString, colour);
        const QSize sd(720, 576);
        const QString source = ClipFactory::make(
            name + ".mp4",
            QStringList{"-f", "lavfi", "-i", "smptebars=size=720x576:rate=25", "-frames:v", "3"} << codec);
        QVERIFY(!source.isEmpty());
        AssetMetadata asset;
        const QString movie = exportMovie(source, &asset, size);
        QVERIFY(!movie.isEmpty());
        const QJsonObject video = MovieProbe::stream(MovieProbe::probe(movie), "video");
        // All three tags have to agree, since a player may use each of them on its own.
        QCOMPARE(video.value("color_space").toString(), colour);
        QCOMPARE(video.value("color_primaries").toString(), colour);
        QCOMPARE(video.value("color_transfer").toString(), colour);

        // Both decoded to RGB as their tags say; the middle of each of the seven bars.
        const QStringList rgb{"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"};
        const QList<QByteArray> pictures = MovieProbe::decode({{source, rgb}, {movie, rgb}});
        const auto bars = [](const QByteArray& picture, QSize picked) {
            QVector<double> means;
            for (int bar = 0; bar < 7; ++bar) {
                // The middle as a fraction of the width, so that both sizes sample the same spot
                // of the pattern: the first bar's is at 51 of 720 and at 91 of 1280. A third of
                // the way down lies within the tall bars, above the smaller patches of the SMPTE
                // pattern.
                const int cx = (2 * bar + 1) * picked.width() / 14, cy = picked.height() / 3;
                for (int channel = 0; channel < 3; ++channel) {
                    // The mean of 8x8 pixels, hence the 64 below, evens out coding noise. The
                    // block is narrow against a bar of about 102 pixels at the SD width, so the
                    // blurred edges stay outside it.
                    double sum = 0.0;
                    for (int y = cy - 4; y < cy + 4; ++y)
                        for (int x = cx - 4; x < cx + 4; ++x)
                            sum += uchar(picture[(y * picked.width() + x) * 3 + channel]);
                    means << sum / 64.0;
                }
            }
            return means;
        };
        // The sampling indexes the raw bytes directly, so both pictures must be known to be
        // complete before it runs.
        QCOMPARE(pictures[0].size(), sd.width() * sd.height() * 3);
        QCOMPARE(pictures[1].size(), size.width() * size.height() * 3);
        const QVector<double> original = bars(pictures[0], sd);
        const QVector<double> exported = bars(pictures[1], size);
        // Seven bars of three channels make 21 values in a row: index 10 is bar 3, channel 1, the
        // green one.
        for (int i = 0; i < original.size(); ++i)
            QVERIFY2(std::abs(exported[i] - original[i]) <= 2.0,
                     qPrintable(QString("bar %1, channel %2: %3 against %4")
                                    .arg(i / 3)
                                    .arg(i % 3)
                                    .arg(exported[i])
                                    .arg(original[i])));
    }

    void aSourceThatEndsEarlyFails_data()
    {
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("format");
        const QStringList h264{"-c:v", "libx264", "-g", "10"};
        QTest::newRow("movie, Media Foundation decoding") << h264 << 0;
        QTest::newRow("movie, FFmpeg decoding") << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << 0;
        QTest::newRow("image sequence") << h264 << int(t_OutputSettings::TiffSequenceFormat);
    }
    void aSourceThatEndsEarlyFails()
    {
        QFETCH(QStringList, codec);
        QFETCH(int, format);
        // The first and last rows share one clip, named after its codec, so the output folder is
        // named after the row to keep their results apart.
        const QString tag =
            QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        const QString path = truncatedClip("cut-" + codec[1], codec);
        QVERIFY(!path.isEmpty());
        AssetMetadata asset;
        QVERIFY(ExportHarness::fillAsset(path, &asset));
        // The count comes from the intact index, 25 frames for 10 seconds, although the data holds
        // one frame. The export therefore starts out expecting all 250.
        QCOMPARE(int(asset.frames), 250);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(&asset, &grade, 0, asset.frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("cut-" + tag);
        const auto settings = ExportHarness::outputSettings(destination, format, QSize(64, 48));
        const ExportRun run(&item, settings.get(), m_surface.get());
        // The setup must succeed: the failure has to come from the missing frames while rendering,
        // not from a clip that could not be opened.
        QVERIFY(run.initialized);
        QVERIFY(!run.result);
        // The statuses hold progress counts and end states in one list of numbers, so the end
        // state is the last entry, and Done must not turn up anywhere before it.
        QCOMPARE(run.statuses.last(), int(RenderStatus::Failed));
        QVERIFY(!run.statuses.contains(int(RenderStatus::Done)));
        // The progress shows the one frame that was written.
        QCOMPARE(*std::max_element(run.statuses.begin(), run.statuses.end()), 1);
        // The message has to tell how far the export got, not just that it failed.
        QVERIFY2(run.errorText.contains("1 of 250 frames"), qPrintable(run.errorText));
        // Nothing that could pass for the whole clip is left.
        QVERIFY(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // An AAC frame of 1024 samples may take at most 6144 bits per channel, so mono at 22050 Hz can
    // carry no more than 132300 bit/s. Asked for more, FFmpeg's encoder warns of "Too many bits"
    // and lowers the rate itself; the export must ask for a rate that fits.
    void aacAtALowRateTakesABitRateItCanCarry()
    {
        const QString source = ClipFactory::make(
            "low-rate.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:d=1"}
                                << ClipFactory::tone(22050, 1) << "-ac"
                                << "1"
                                << "-c:a"
                                << "aac"
                                << "-c:v"
                                << "libx264");
        QVERIFY(!source.isEmpty());
        // Has to be in place before the export starts and outlive it, as the encoder's warning is
        // logged while it runs.
        const FfmpegLog log;
        AssetMetadata asset;
        const QString movie = exportMovie(source, &asset, QSize(64, 48));
        QVERIFY(!movie.isEmpty());
        const QStringList lines = FfmpegLog::lines();
        // On a failure all the collected lines are printed, not just the matching ones.
        QVERIFY2(lines.filter("Too many bits").isEmpty(), qPrintable(lines.join('\n')));
        const QJsonObject audio = MovieProbe::stream(MovieProbe::probe(movie), "audio");
        // The rate must fit without resampling or added channels. ffprobe gives the sample rate as
        // a string but the channel count as a number, so the two are read differently.
        QCOMPARE(audio.value("sample_rate").toString().toInt(), 22050);
        QCOMPARE(audio.value("channels").toInt(), 1);
    }
};

// Needs the full GUI application, unlike tests of plain values: a QOffscreenSurface cannot be made
// without a QGuiApplication.
QTEST_MAIN(TestExportTruth)
#include "tst_exporttruth.moc"
