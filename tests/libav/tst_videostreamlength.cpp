// The length of a clip's picture in files whose sound outlasts it or that were cut without coding
// again, and the rate it is counted at.
#include "libav/FrameRate.h"
#include "libav/LocalMediaInput.h"
#include "libav/VideoStreamLength.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace Velora;
using namespace Velora::Test;

// Builds short clips, or a stream by hand, and compares VideoStreamLength and FrameRate with
// counts known beforehand or taken from ffprobe. Results are copied out as plain values before the
// format context is closed, because the stream they come from is freed with it.
class TestVideoStreamLength : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countsThePictureNotTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<bool>("estimated");
        // The last column tells whether the length is expected to be an estimate. A count stored
        // in the file is exact; a length worked out from a duration is flagged, and error() then
        // allows for it.
        QTest::newRow("MP4 stores its count") << "length-h264.mp4" << QStringList{"-c:v", "libx264"} << false;
        QTest::newRow("Matroska tags the track's length")
            << "length-h264.mkv" << QStringList{"-c:v", "libx264"} << true;
        QTest::newRow("MPEG-TS times each stream")
            << "length-h264.mts" << QStringList{"-c:v", "libx264"} << true;
        QTest::newRow("MOV stores its count") << "length-mpeg4.mov" << QStringList{"-c:v", "mpeg4"} << false;
    }
    void countsThePictureNotTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(bool, estimated);
        // 150 pictures and 60 ms more of sound.
        const QString path = ClipFactory::make(file, ClipFactory::numberedVideo("64x48", "25", 6)
                                                         << ClipFactory::tone(48000, 6.06) << codec << "-c:a"
                                                         << "aac");
        QVERIFY(!path.isEmpty());
        AVFormatContext* format = nullptr;
        QCOMPARE(LocalMediaInput::open(path, &format), 0);
        QVERIFY(avformat_find_stream_info(format, nullptr) >= 0);
        const int video = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
        QVERIFY(video >= 0);
        const VideoStreamLength length = VideoStreamLength::of(format, format->streams[video]);
        // The container's duration is in units of AV_TIME_BASE, a millionth of a second, unlike a
        // stream's, which is in ticks of its own time base.
        const double fileSeconds = double(format->duration) / AV_TIME_BASE;
        LocalMediaInput::close(&format);
        // Proves that the sound really outlasts the picture. Without that, a length taken from the
        // whole file would pass too: 6.06 s at 25 pictures a second is 151.5 pictures, not 150.
        QVERIFY2(fileSeconds > 6.03, qPrintable(QString::number(fileSeconds)));
        QCOMPARE(int(length.frames), 150);
        // The limit is just over half a picture of 40 ms, so the 60 ms of extra sound cannot slip
        // through.
        QVERIFY2(std::abs(length.seconds - 6.0) < 0.021, qPrintable(QString::number(length.seconds)));
        QCOMPARE(length.estimated, estimated);
        QCOMPARE(length.error(), estimated ? VideoStreamLength::EstimateError : 0u);
    }

    // Every clip is counted at its average rate, by the pictures it presents: a phone's clip that
    // drops from 30 frames a second to 20 in the dark, 29.97 whose stamps jitter on a 600-tick
    // time base, interlaced pictures at their frame rate, and clips cut without coding again
    // (`-ss 1.32 -c copy`), which store pictures from the key frame before the cut.
    void aClipIsCountedByThePicturesItPresents_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cutFrom");
        QTest::addColumn<QString>("rate");
        // Between seconds 1 and 3 every third picture is dropped (n = 2, 5, 8 and so on), which
        // turns 30 a second into 20. The vfr mode keeps the gaps; a constant rate would fill them
        // with repeated pictures.
        const QStringList slower{"-vf",
                                 "select='not(between(t,1,3)*eq(mod(n,3),2))'",
                                 "-fps_mode",
                                 "vfr",
                                 "-video_track_timescale",
                                 "600"};
        // Key frames are at most 25 pictures, one second, apart. A copy cut at 1.32 s, picture 33,
        // has to start from a key frame before it, such as picture 25, and so stores pictures it
        // does not present.
        const QStringList gop25{"-c:v", "libx264", "-g", "25"};
        // An empty rate leaves the exact fraction open; the clip's rate is then compared with the
        // stream's own average and nothing else.
        QTest::newRow("phone MP4, 30 slowing to 20")
            << "rate-phone.mp4" << (ClipFactory::numberedVideo("64x48", "30", 4) + slower) << QString()
            << QString();
        // One picture lasts 20.02 ticks of 1/600 s, so single stamps are rounded. Over the clip,
        // 120 pictures in 2402 ticks give 120 * 600 / 2402 = 36000/1201.
        QTest::newRow("29.97 on a 600 time scale") << "rate-ntsc.mp4"
                                                   << (ClipFactory::numberedVideo("64x48", "30000/1001", 4) +
                                                       QStringList{"-video_track_timescale", "600"})
                                                   << QString() << "36000/1201";
        // The filter weaves two source pictures into one interlaced picture, so 50 a second become
        // 25. A field rate of 50 would be the wrong answer here.
        QTest::newRow("interlaced MPEG-TS")
            << "rate-interlaced.mts"
            << (ClipFactory::numberedVideo("64x48", "50", 2) +
                QStringList{"-vf", "tinterlace=interleave_top,fieldorder=tff", "-c:v", "libx264", "-flags",
                            "+ildct+ilme", "-x264opts", "tff=1"})
            << QString() << "25/1";
        QTest::newRow("cut MP4") << "cut-source.mp4"
                                 << (ClipFactory::numberedVideo("64x48", "25", 10) + gop25) << "cut.mp4"
                                 << "25/1";
        QTest::newRow("cut MOV") << "cut-source.mov"
                                 << (ClipFactory::numberedVideo("64x48", "25", 10) + gop25) << "cut.mov"
                                 << "25/1";
        // The key frame interval of 1000 exceeds the 150 pictures of the clip, so the first
        // picture is the one key frame. The copy must then store everything from the start, some
        // 33 pictures ahead of the cut.
        QTest::newRow("cut HEVC, one key frame")
            << "cut-source-hevc.mp4"
            << (ClipFactory::numberedVideo("64x48", "25", 6) +
                QStringList{"-c:v", "libx265", "-x265-params", "keyint=1000:min-keyint=1000:log-level=none",
                            "-tag:v", "hvc1"})
            << "cut-hevc.mp4"
            << "25/1";
    }
    void aClipIsCountedByThePicturesItPresents()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, arguments);
        QFETCH(QString, cutFrom);
        QFETCH(QString, rate);
        QString path = ClipFactory::make(file, arguments);
        QVERIFY(!path.isEmpty());
        if (!cutFrom.isEmpty()) {
            // Copying without coding again can begin at a key frame only, which is what puts
            // unpresented pictures into the file. From here on path names the cut clip, not its
            // source.
            path = ClipFactory::make(cutFrom, {"-ss", "1.32", "-i", path, "-c", "copy"});
            QVERIFY(!path.isEmpty());
        }
        // ffprobe decodes the whole stream with -count_frames, which gives a count that does not
        // depend on what the container claims.
        const QJsonObject counted = MovieProbe::stream(
            QJsonDocument::fromJson(
                MovieProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-of",
                                            "json", "-show_streams", path}))
                .object(),
            "video");
        // ffprobe writes this number as a JSON string, hence the step through toString(). A
        // missing value or a failed run becomes 0 and is caught by the next check.
        const int presented = counted.value("nb_read_frames").toString().toInt();
        QVERIFY(presented > 0);
        AVFormatContext* format = nullptr;
        QCOMPARE(LocalMediaInput::open(path, &format), 0);
        QVERIFY(avformat_find_stream_info(format, nullptr) >= 0);
        const AVStream* stream = format->streams[LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO)];
        const FrameRate frameRate = FrameRate::of(stream);
        const VideoStreamLength length = VideoStreamLength::of(format, stream);
        // Copied now, since closing the input frees the stream.
        const AVRational average = stream->avg_frame_rate;
        const int64_t stored = stream->nb_frames;
        LocalMediaInput::close(&format);
        // Compares the values of the fractions, so 50/2 and 25/1 would count as equal; 0 means no
        // difference.
        QCOMPARE(av_cmp_q(frameRate.average, average), 0);
        if (!rate.isEmpty())
            QCOMPARE(QString("%1/%2").arg(average.num).arg(average.den), rate);
        // Worked out from a duration (MPEG-TS), the count may be a frame over.
        QVERIFY2(int(length.frames) >= presented && int(length.frames) <= presented + int(length.error()),
                 qPrintable(QString("%1 counted, %2 presented").arg(length.frames).arg(presented)));
        // Makes sure that the cut left unpresented pictures in the file. Otherwise a length that
        // simply repeats the stored count would pass as well.
        if (!cutFrom.isEmpty())
            QVERIFY2(stored > presented, qPrintable(QString::number(stored)));
    }

    // A container's numbers out of what the record holds give no length, rather than a cast
    // that overflows.
    void numbersOutOfRangeGiveNoLength_data()
    {
        QTest::addColumn<int64_t>("duration");
        QTest::addColumn<int64_t>("frames");
        QTest::addColumn<bool>("counted");
        // This is 1,579,320,000 ticks of 1/25 s. As a picture count it would still fit in 32 bits,
        // yet no length is expected.
        QTest::newRow("17548 hours") << int64_t(17548) * 3600 * 25 << int64_t(0) << false;
        // The duration is a plausible ten seconds, but the stored count of 2^40 still has to rule
        // out the whole length, seconds included.
        QTest::newRow("a count over 2^31") << int64_t(250) << (int64_t(1) << 40) << false;
        QTest::newRow("ten seconds") << int64_t(250) << int64_t(250) << true;
    }
    void numbersOutOfRangeGiveNoLength()
    {
        QFETCH(int64_t, duration);
        QFETCH(int64_t, frames);
        QFETCH(bool, counted);
        // No file is opened, so the context is allocated by hand and freed with
        // avformat_free_context rather than closed as an input. The stream belongs to the context
        // and goes with it.
        AVFormatContext* format = avformat_alloc_context();
        QVERIFY(format);
        AVStream* stream = avformat_new_stream(format, nullptr);
        QVERIFY(stream);
        // With a time base of 1/25 and 25 pictures a second, one tick is one picture: a duration
        // of 250 is 250 pictures or ten seconds.
        stream->time_base = AVRational{1, 25};
        stream->avg_frame_rate = AVRational{25, 1};
        stream->duration = duration;
        stream->nb_frames = frames;
        const VideoStreamLength length = VideoStreamLength::of(format, stream);
        avformat_free_context(format);
        // Pictures and seconds must be given or withheld together, so a caller never sees one
        // without the other.
        QCOMPARE(length.frames > 0, counted);
        QCOMPARE(length.seconds > 0, counted);
    }
};

QTEST_GUILESS_MAIN(TestVideoStreamLength)
#include "tst_videostreamlength.moc"
