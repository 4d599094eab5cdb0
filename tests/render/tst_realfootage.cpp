// Exports of footage as cameras and phones write it: sound that outlasts the picture, a count a
// container only estimates, a second picture or sound stream, damaged packets, a variable frame
// rate. Each clip is made with the ffmpeg tool and each movie checked with ffprobe.
#include "gpu/FitMethod.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ToneMeter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QOffscreenSurface>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

const QString Size = "64x48";
const QSize Picture(64, 48);

// A copy of the file with its bytes from position changed by the function (or cut there).
QString alteredCopy(const QString& file, const QString& name, const std::function<void(QByteArray*)>& change)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = source.readAll();
    change(&bytes);
    return ClipFactory::write(name, bytes);
}

// The sound of a file's first audio stream as 16-bit samples at its own rate and channels.
MovieProbe::Decoding sound(const QString& file)
{
    return {file, {"-f", "s16le", "-acodec", "pcm_s16le"}, "a:0"};
}

int streamsOf(const QJsonObject& probe, const QString& type)
{
    int count = 0;
    for (const QJsonValue& stream : probe.value("streams").toArray())
        count += stream.toObject().value("codec_type").toString() == type ? 1 : 0;
    return count;
}

double seconds(const QJsonObject& stream)
{
    return stream.value("duration").toString().toDouble();
}

} // namespace

class TestRealFootage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QOffscreenSurface> m_surface;

    // A neutral export of the whole clip at the picture's size, the movie probed.
    std::unique_ptr<WholeExport> exportWhole(const QString& path)
    {
        return std::make_unique<WholeExport>(path, m_surface.get(), Picture, Stretch);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
    }
    void cleanupTestCase() { ExportHarness::shutDown(m_surface); }

    // The frame count comes from the picture, not from the file's length, which the sound sets.
    void soundLongerThanThePicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("H.264 MP4, Media Foundation decoding")
            << "longer-sound-h264.mp4" << QStringList{"-c:v", "libx264", "-g", "25"};
        QTest::newRow("MPEG-4 MP4, FFmpeg decoding")
            << "longer-sound-mpeg4.mp4" << QStringList{"-c:v", "mpeg4", "-q:v", "2"};
        QTest::newRow("H.264 Matroska, no stored count")
            << "longer-sound-matroska.mkv" << QStringList{"-c:v", "libx264", "-g", "25"};
    }
    void soundLongerThanThePicture()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        const QString path = ClipFactory::make(file, ClipFactory::numberedVideo(Size, "25", 6)
                                                         << ClipFactory::tone(48000, 6.06) << codec << "-c:a"
                                                         << "aac");
        QVERIFY(!path.isEmpty());
        const auto done = exportWhole(path);
        QCOMPARE(int(done->asset.frames), 150);
        QVERIFY2(std::abs(done->asset.duration - 6000) <= 1,
                 qPrintable(QString::number(done->asset.duration)));
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->highest(), 150);
        QCOMPARE(done->videoFrames(), 150);
        QCOMPARE(ClipFactory::frameNumbers(done->movie, Picture).last(), 149);
    }

    // Sound that ends well before the picture is said on the row and in the log, and the movie
    // is kept whole; a few hundredths short (an AAC frame) is not worth a word.
    void soundShorterThanThePictureIsSaid_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<double>("sound");
        QTest::newRow("a second short, Media Foundation decoding")
            << "short-sound-h264.mp4" << QStringList{"-c:v", "libx264"} << 1.0;
        QTest::newRow("a second short, FFmpeg decoding")
            << "short-sound-mpeg4.mp4" << QStringList{"-c:v", "mpeg4", "-q:v", "2"} << 1.0;
        QTest::newRow("an AAC frame short")
            << "nearly-sound-h264.mp4" << QStringList{"-c:v", "libx264"} << 1.98;
    }
    void soundShorterThanThePictureIsSaid()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(double, sound);
        const QString path = ClipFactory::make(file, ClipFactory::numberedVideo(Size, "25", 2)
                                                         << ClipFactory::tone(48000, sound) << codec << "-c:a"
                                                         << "aac");
        QVERIFY(!path.isEmpty());
        const LogCapture log;
        const auto done = exportWhole(path);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->videoFrames(), 50);
        const QRegularExpressionMatch said =
            QRegularExpression("^The sound ends ([0-9.]+) s before the picture\\.$").match(done->notice);
        if (sound > 1.5) {
            QVERIFY2(done->notice.isEmpty(), qPrintable(done->notice));
            return;
        }
        QVERIFY2(said.hasMatch(), qPrintable(done->notice));
        QVERIFY2(std::abs(said.captured(1).toDouble() - (2.0 - sound)) < 0.1, qPrintable(done->notice));
        QCOMPARE(log.count("was exported as it could be read: " + done->notice), 1);
    }

    // A count worked out from a duration may be a frame over what the file holds: the export is
    // kept (and says so in the log); a file that ends long before its count still fails
    // (TestExportTruth::aSourceThatEndsEarlyFails).
    void aShortfallWithinTheEstimateIsKept()
    {
        // Without B-frames the last block of the file is the last picture.
        const QString whole =
            ClipFactory::make("estimated-whole.mp4", ClipFactory::numberedVideo(Size, "25", 6) << "-c:v"
                                                                                               << "libx264"
                                                                                               << "-bf"
                                                                                               << "0"
                                                                                               << "-g"
                                                                                               << "10");
        QVERIFY(!whole.isEmpty());
        // Remuxed into Matroska, which stores no frame count, and its last frame cut off.
        const QString remuxed = ClipFactory::folder() + "/estimated-remuxed.mkv";
        QFile::remove(remuxed);
        QVERIFY(!MovieProbe::run("ffmpeg", {"-v", "error", "-i", whole, "-c", "copy", remuxed}).isNull());
        const QList<QPair<qint64, qint64>> packets = MovieProbe::packets(remuxed, "v:0");
        QVERIFY(!packets.isEmpty() && packets.last().first > 0);
        const qint64 position = packets.last().first;
        // The cut goes through the last frame's block header: the demuxer drops the block.
        const QString cut = alteredCopy(remuxed, "estimated-cut.mkv",
                                        [&](QByteArray* bytes) { bytes->truncate(int(position - 2)); });
        QVERIFY(!cut.isEmpty());

        const LogCapture log;
        const auto done = exportWhole(cut);
        QCOMPARE(int(done->asset.frames), 150);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->statuses.last(), int(RenderStatus::Done));
        QCOMPARE(done->videoFrames(), 149);
        QCOMPARE(log.count("ended 1 frames before its estimated 150"), 1);
    }

    // Only the first video stream is exported, and only its frames are counted.
    void aSecondVideoStreamIsLeftOut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::newRow("H.264, Media Foundation decoding") << "proxy-h264.mp4"
                                                          << "libx264";
        QTest::newRow("MPEG-4, FFmpeg decoding") << "proxy-mpeg4.mp4"
                                                 << "mpeg4";
    }
    void aSecondVideoStreamIsLeftOut()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        const QString path =
            ClipFactory::make(file, ClipFactory::numberedVideo(Size, "25", 2)
                                        << ClipFactory::tone(48000, 2) << "-filter_complex"
                                        << "[0:v]split[main][small];[small]scale=32:24[proxy]"
                                        << "-map"
                                        << "[main]"
                                        << "-map"
                                        << "[proxy]"
                                        << "-map"
                                        << "1:a"
                                        << "-c:v" << codec << "-q:v"
                                        << "2"
                                        << "-c:a"
                                        << "aac");
        QVERIFY(!path.isEmpty());
        const LogCapture log;
        const auto done = exportWhole(path);
        QCOMPARE(int(done->asset.frames), 50);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->highest(), 50);
        QCOMPARE(streamsOf(done->probe, "video"), 1);
        QCOMPARE(streamsOf(done->probe, "audio"), 1);
        QCOMPARE(MovieProbe::stream(done->probe, "video").value("width").toInt(), 64);
        QList<int> expected;
        for (int i = 0; i < 50; ++i)
            expected << i;
        QCOMPARE(ClipFactory::frameNumbers(done->movie, Picture), expected);
        QCOMPARE(log.count("Stream 1 is left out of the export"), 1);
    }

    // Damaged packets are concealed, as ffmpeg does, and the export goes on and says so: the
    // row's second line and the log. A picture the decoder refuses leaves its frame to the one
    // before; sound it refuses is silence as long, so that the rest keeps with the picture and
    // the sound lasts as long as before.
    void damagedPacketsAreConcealedAndSaid_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("soundCodec");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("offset");
        // The pictures in the movie: each the source's decoders gave, once; one they could not
        // give leaves the picture before it on show for its time too.
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("notice");
        QTest::newRow("MPEG-4 picture refused, FFmpeg decoding")
            << "damaged-mpeg4.mp4"
            << "mpeg4"
            << "aac"
            << "v:0" << 25 << 1 << 0 << 49 << "Concealed 1 damaged picture.";
        QTest::newRow("H.264 slices concealed, Media Foundation decoding")
            << "damaged-h264.mp4"
            << "libx264"
            << "aac"
            << "v:0" << 25 << 1 << 20 << 50 << "Concealed 1 damaged picture.";
        QTest::newRow("HEVC slices concealed, FFmpeg decoding")
            << "damaged-hevc.mp4"
            << "libx265"
            << "aac"
            << "v:0" << 25 << 1 << 6 << 49 << "Concealed 1 damaged picture.";
        QTest::newRow("AAC burst, FFmpeg decoding")
            << "damaged-sound-mpeg4.mp4"
            << "mpeg4"
            << "aac"
            << "a:0" << 40 << 12 << 0 << 50 << "Concealed 12 damaged sound packets with 0.2";
        QTest::newRow("AC-3 blocks concealed, FFmpeg decoding")
            << "damaged-ac3-mpeg4.mp4"
            << "mpeg4"
            << "ac3"
            << "a:0" << 40 << 12 << 40 << 50 << "Concealed 12 damaged sound packets.";
        QTest::newRow("AAC burst, Media Foundation decoding")
            << "damaged-sound-h264.mp4"
            << "libx264"
            << "aac"
            << "a:0" << 40 << 12 << 0 << 50 << "Concealed 12 damaged sound packets with 0.2";
    }
    void damagedPacketsAreConcealedAndSaid()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(QString, soundCodec);
        QFETCH(QString, stream);
        QFETCH(int, from);
        QFETCH(int, count);
        QFETCH(int, offset);
        QFETCH(int, pictures);
        QFETCH(QString, notice);
        const QString whole =
            ClipFactory::make("whole-" + codec + "-" + soundCodec + ".mp4",
                              ClipFactory::numberedVideo(Size, "25", 2)
                                  << ClipFactory::tone(48000, 2) << "-c:v" << codec << "-q:v"
                                  << "2"
                                  << "-g"
                                  << "10"
                                  << "-x265-params"
                                  << "log-level=error"
                                  << "-c:a" << soundCodec);
        QVERIFY(!whole.isEmpty());
        // The packets' bytes from the offset on are overwritten: the decoder refuses the packet,
        // or conceals the slices it cannot read.
        const QList<QPair<qint64, qint64>> packets = MovieProbe::packets(whole, stream);
        QVERIFY(packets.size() >= from + count);
        QList<QPair<qint64, qint64>> spans;
        for (int n = from; n < from + count; ++n)
            spans << qMakePair(packets[n].first + offset, packets[n].second - offset);
        const QString damaged = alteredCopy(whole, file, [&](QByteArray* bytes) {
            for (const auto& span : spans)
                std::fill(bytes->begin() + span.first, bytes->begin() + span.first + span.second, char(0xFF));
        });
        QVERIFY(!damaged.isEmpty());
        const LogCapture log;
        const auto done = exportWhole(damaged);
        QCOMPARE(int(done->asset.frames), 50);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->statuses.last(), int(RenderStatus::Done));
        QCOMPARE(done->videoFrames(), pictures);
        const QList<int> numbers = ClipFactory::frameNumbers(done->movie, Picture);
        QCOMPARE(numbers.first(), 0);
        QCOMPARE(numbers.last(), 49);
        QVERIFY2(done->notice.startsWith(notice), qPrintable(done->notice));
        QCOMPARE(log.count("was exported as it could be read: " + notice), 1);
        const double picture = seconds(MovieProbe::stream(done->probe, "video"));
        const double sound = seconds(MovieProbe::stream(done->probe, "audio"));
        QVERIFY2(std::abs(picture - sound) < 0.05,
                 qPrintable(QString("%1 against %2").arg(picture).arg(sound)));
    }

    // Every container keeps the first sound only, at its own level.
    void aSecondSoundStreamIsLeftOut_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("MOV, Media Foundation decoding") << "two-sounds.mov";
        QTest::newRow("MPEG-TS, FFmpeg decoding") << "two-sounds-ts.mts";
    }
    void aSecondSoundStreamIsLeftOut()
    {
        QFETCH(QString, file);
        const QString path = ClipFactory::make(file, ClipFactory::numberedVideo(Size, "25", 2)
                                                         << ClipFactory::tone(48000, 2, 440)
                                                         << ClipFactory::tone(48000, 2, 660) << "-map"
                                                         << "0:v"
                                                         << "-map"
                                                         << "1:a"
                                                         << "-map"
                                                         << "2:a"
                                                         << "-ac:a:0"
                                                         << "2"
                                                         << "-ac:a:1"
                                                         << "1"
                                                         << "-c:v"
                                                         << "libx264"
                                                         << "-c:a"
                                                         << "aac");
        QVERIFY(!path.isEmpty());
        const auto done = exportWhole(path);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(streamsOf(done->probe, "audio"), 1);
        const QJsonObject audio = MovieProbe::stream(done->probe, "audio");
        QCOMPARE(audio.value("channels").toInt(), 2);
        const QList<QByteArray> sounds = MovieProbe::decode({sound(path), sound(done->movie)});
        QVERIFY(!sounds[0].isEmpty() && !sounds[1].isEmpty());
        const ToneMeter source(sounds[0], 48000, 2);
        const ToneMeter exported(sounds[1], 48000, 2);
        const double change = 20.0 * std::log10(exported.amplitudeAt(440) / source.amplitudeAt(440));
        qInfo("%s: level %+.2f dB", qPrintable(file), change);
        QVERIFY2(std::abs(change) < 0.2, qPrintable(QString::number(change)));
        QVERIFY(exported.amplitudeAt(660) < 0.01 * exported.amplitudeAt(440));
    }
    // A portrait clip stored landscape with a turn to show it upright: the movie keeps the
    // pictures as stored and carries the turn as its display matrix.
    void theRotationIsCarriedAsATag_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("turn");
        QTest::newRow("H.264, Media Foundation decoding") << "turned-h264.mp4"
                                                          << "libx264"
                                                          << "90";
        QTest::newRow("MPEG-4, FFmpeg decoding") << "turned-mpeg4.mp4"
                                                 << "mpeg4"
                                                 << "270";
        QTest::newRow("H.264 upside down") << "turned-180-h264.mov"
                                           << "libx264"
                                           << "180";
    }
    void theRotationIsCarriedAsATag()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(QString, turn);
        const QString stored = ClipFactory::make("stored-" + file, ClipFactory::numberedVideo(Size, "25", 1)
                                                                       << "-c:v" << codec << "-q:v"
                                                                       << "2");
        QVERIFY(!stored.isEmpty());
        // The tool writes the turn only when it copies the stream.
        const QString path = ClipFactory::make(
            file, QStringList{"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + turn});
        QVERIFY(!path.isEmpty());
        const auto rotation = [](const QJsonObject& probe) {
            const QJsonArray data = MovieProbe::stream(probe, "video").value("side_data_list").toArray();
            for (const QJsonValue& each : data) {
                if (each.toObject().contains("rotation"))
                    return each.toObject().value("rotation").toInt();
            }
            return 0;
        };
        const int source = rotation(MovieProbe::probe(path));
        QVERIFY(source != 0);
        const auto done = exportWhole(path);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(rotation(done->probe), source);
        const QJsonObject video = MovieProbe::stream(done->probe, "video");
        QCOMPARE(video.value("width").toInt(), 64);
        QCOMPARE(ClipFactory::frameNumbers(done->movie, Picture).size(), 25);
    }

    // A clip cut without coding again (`-ss 1.32 -c copy`) stores pictures from the key frame
    // before its cut: the movie holds every picture it shows, from the first that ffmpeg shows.
    void aClipCutWithoutCodingAgainExportsItsShownPictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        const QStringList h264{"-c:v", "libx264", "-g", "25"};
        QTest::newRow("H.264 MP4, Media Foundation decoding") << "cut-h264.mp4" << h264;
        QTest::newRow("H.264 MOV, Media Foundation decoding") << "cut-h264.mov" << h264;
        QTest::newRow("HEVC with one key frame, FFmpeg decoding")
            << "cut-hevc.mp4"
            << QStringList{"-c:v",   "libx265", "-x265-params", "keyint=1000:min-keyint=1000:log-level=none",
                           "-tag:v", "hvc1"};
    }
    void aClipCutWithoutCodingAgainExportsItsShownPictures()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        const QString whole =
            ClipFactory::make("whole-" + file, ClipFactory::numberedVideo(Size, "25", 10)
                                                   << ClipFactory::tone(48000, 10) << codec << "-c:a"
                                                   << "aac");
        QVERIFY(!whole.isEmpty());
        const QString cut = ClipFactory::make(file, {"-ss", "1.32", "-i", whole, "-c", "copy"});
        QVERIFY(!cut.isEmpty());
        const QList<int> shown = ClipFactory::frameNumbers(cut, Picture);
        QVERIFY(shown.size() > 200);
        const auto done = exportWhole(cut);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(int(done->asset.frames), shown.size());
        QCOMPARE(done->videoFrames(), shown.size());
        QCOMPARE(ClipFactory::frameNumbers(done->movie, Picture), shown);
    }

    // A variable frame rate: the clip is counted by its pictures at its average rate, and the
    // movie holds every picture once, at its own time, with the sound staying with it.
    void aVariableRateKeepsItsTiming_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::newRow("H.264, Media Foundation decoding") << "variable-rate-h264.mp4"
                                                          << "libx264";
        QTest::newRow("MPEG-4, FFmpeg decoding") << "variable-rate-mpeg4.mp4"
                                                 << "mpeg4";
        QTest::newRow("HEVC, FFmpeg decoding") << "variable-rate-hevc.mp4"
                                               << "libx265";
    }
    void aVariableRateKeepsItsTiming()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        // 120 pictures at 30 a second, then 120 at 25 a second, as a phone lowers its rate in the
        // dark: 8.8 s at an average of 27.3.
        const QString path =
            ClipFactory::make(file, ClipFactory::numberedVideo(Size, "30", 8)
                                        << ClipFactory::tone(48000, 8.8) << "-vf"
                                        << "settb=1/150,setpts='if(lt(N,120),N*5,600+(N-120)*6)'"
                                        << "-vsync"
                                        << "vfr"
                                        << "-c:v" << codec << "-q:v"
                                        << "2"
                                        << "-x265-params"
                                        << "log-level=error"
                                        << "-c:a"
                                        << "aac");
        QVERIFY(!path.isEmpty());
        const LogCapture log;
        const auto done = exportWhole(path);
        const int frames = int(done->asset.frames);
        QCOMPARE(frames, 240);
        QCOMPARE(QString("%1/%2").arg(done->asset.fpsNumerator).arg(done->asset.fpsDenominator),
                 MovieProbe::stream(MovieProbe::probe(path), "video").value("avg_frame_rate").toString());
        QVERIFY2(done->result, qPrintable(done->errorText));
        // Every picture once, in order, at its own time; the sound as long as the picture.
        const QList<int> numbers = ClipFactory::frameNumbers(done->movie, Picture);
        QCOMPARE(numbers.size(), frames);
        for (int n = 0; n < numbers.size(); ++n)
            QCOMPARE(numbers[n], n);
        QCOMPARE(done->highest(), frames);
        // As the file holds them: its encoder's time base rounds the slower part's times.
        const QVector<double> presentation = MovieProbe::pictureTimes(path);
        const QVector<double> times = MovieProbe::pictureTimes(done->movie);
        QCOMPARE(times.size(), frames);
        for (int n = 0; n < times.size(); ++n)
            QVERIFY2(std::abs(times[n] - presentation[n]) < 1e-4,
                     qPrintable(QString("picture %1 at %2 s, in the source at %3 s")
                                    .arg(n)
                                    .arg(times[n])
                                    .arg(presentation[n])));
        QCOMPARE(log.count("The movie's 240 pictures are the source's, each once at its own time"), 1);
        const QJsonObject video = MovieProbe::stream(done->probe, "video");
        const QJsonObject audio = MovieProbe::stream(done->probe, "audio");
        QVERIFY2(std::abs(seconds(video) - seconds(audio)) <= 1.0 / 25 + 0.03,
                 qPrintable(QString("%1 against %2").arg(seconds(video)).arg(seconds(audio))));
    }
};

QTEST_MAIN(TestRealFootage)
#include "tst_realfootage.moc"
