// The length of a clip's picture in files whose sound outlasts it.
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
};

QTEST_GUILESS_MAIN(TestVideoStreamLength)
#include "tst_videostreamlength.moc"
