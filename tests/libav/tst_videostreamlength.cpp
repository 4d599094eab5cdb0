// The length of a clip's picture in files whose sound outlasts it, and the rate it is counted at
// when its rate varies.
#include "libav/FrameRate.h"
#include "libav/LocalMediaInput.h"
#include "libav/VideoStreamLength.h"
#include "tests/support/ClipFactory.h"

#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace Velora;
using namespace Velora::Test;

class TestVideoStreamLength : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void countsThePictureNotTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<bool>("estimated");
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
        const double fileSeconds = double(format->duration) / AV_TIME_BASE;
        LocalMediaInput::close(&format);
        QVERIFY2(fileSeconds > 6.03, qPrintable(QString::number(fileSeconds)));
        QCOMPARE(int(length.frames), 150);
        QVERIFY2(std::abs(length.seconds - 6.0) < 0.021, qPrintable(QString::number(length.seconds)));
        QCOMPARE(length.estimated, estimated);
        QCOMPARE(length.error(), estimated ? VideoStreamLength::EstimateError : 0u);
    }

    // A phone's clip runs at 30 frames a second and drops to 20 for two seconds in the dark: it
    // is counted at 30 over its length, so that each picture has a frame; a constant rate with
    // uneven stamps, and interlaced pictures, keep their own rate and count.
    void aVariableRateIsCountedAtItsFastRate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("variable");
        // Empty: the stream's average rate.
        QTest::addColumn<QString>("nominal");
        QTest::addColumn<int>("frames");
        const QStringList slower{"-vf",
                                 "select='not(between(t,1,3)*eq(mod(n,3),2))'",
                                 "-fps_mode",
                                 "vfr",
                                 "-video_track_timescale",
                                 "600"};
        QTest::newRow("phone MP4, 30 slowing to 20")
            << "rate-phone.mp4" << (ClipFactory::numberedVideo("64x48", "30", 4) + slower) << true << "30/1"
            << 120;
        QTest::newRow("phone MOV, 30 slowing to 20")
            << "rate-phone.mov" << (ClipFactory::numberedVideo("64x48", "30", 4) + slower) << true << "30/1"
            << 120;
        QTest::newRow("29.97 on a 600 time scale") << "rate-ntsc.mp4"
                                                   << (ClipFactory::numberedVideo("64x48", "30000/1001", 4) +
                                                       QStringList{"-video_track_timescale", "600"})
                                                   << false << QString() << 120;
        QTest::newRow("interlaced MPEG-TS")
            << "rate-interlaced.mts"
            << (ClipFactory::numberedVideo("64x48", "50", 2) +
                QStringList{"-vf", "tinterlace=interleave_top,fieldorder=tff", "-c:v", "libx264", "-flags",
                            "+ildct+ilme", "-x264opts", "tff=1"})
            << false << "25/1" << 50;
    }
    void aVariableRateIsCountedAtItsFastRate()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, arguments);
        QFETCH(bool, variable);
        QFETCH(QString, nominal);
        QFETCH(int, frames);
        const QString path = ClipFactory::make(file, arguments);
        QVERIFY(!path.isEmpty());
        AVFormatContext* format = nullptr;
        QCOMPARE(LocalMediaInput::open(path, &format), 0);
        QVERIFY(avformat_find_stream_info(format, nullptr) >= 0);
        const AVStream* stream = format->streams[LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO)];
        const FrameRate rate = FrameRate::of(stream);
        const VideoStreamLength length = VideoStreamLength::of(format, stream);
        const int64_t pictures = stream->nb_frames;
        LocalMediaInput::close(&format);
        QCOMPARE(rate.variable, variable);
        const AVRational expected = nominal.isEmpty() ? rate.average
                                                      : AVRational{nominal.section('/', 0, 0).toInt(),
                                                                   nominal.section('/', 1, 1).toInt()};
        QCOMPARE(av_cmp_q(rate.nominal, expected), 0);
        QVERIFY(!variable || av_q2d(rate.average) < av_q2d(rate.nominal));
        QVERIFY2(std::abs(int(length.frames) - frames) <= 1, qPrintable(QString::number(length.frames)));
        if (variable)
            QVERIFY2(pictures > 0 && pictures < frames - 10, qPrintable(QString::number(pictures)));
    }
};

QTEST_GUILESS_MAIN(TestVideoStreamLength)
#include "tst_videostreamlength.moc"
