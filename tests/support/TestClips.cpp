#include "tests/support/TestClips.h"

#include "tests/support/ClipFactory.h"

#include <QFile>

namespace Velora::Test {

namespace {

// Key frames every 12 frames exactly (every numbered frame would otherwise be a scene cut).
const QStringList s_h264 = {"-c:v",          "libx264", "-g",  "12", "-keyint_min", "12",
                            "-sc_threshold", "0",       "-bf", "2",  "-pix_fmt",    "yuv420p"};

} // namespace

QString TestClips::h264Aac()
{
    return ClipFactory::make("h264-aac.mp4", ClipFactory::numberedVideo("64x48", "25", 4) +
                                                 ClipFactory::tone(48000, 4) + s_h264 +
                                                 QStringList{"-c:a", "aac", "-shortest"});
}

QString TestClips::h264Large()
{
    return ClipFactory::make("h264-large.mp4", ClipFactory::numberedVideo("320x240", "25", 2) +
                                                   ClipFactory::tone(48000, 2) + s_h264 +
                                                   QStringList{"-c:a", "aac", "-ac", "2", "-shortest"});
}

QString TestClips::h264Silent()
{
    return ClipFactory::make("h264-silent.mp4", ClipFactory::numberedVideo("64x48", "25", 4) + s_h264);
}

QString TestClips::proresPcm()
{
    return ClipFactory::make(
        "prores-pcm.mov", ClipFactory::numberedVideo("64x48", "24", 2) + ClipFactory::tone(48000, 2) +
                              QStringList{"-c:v", "prores_ks", "-c:a", "pcm_s16le", "-ac", "2", "-shortest"});
}

QString TestClips::mjpegFullRange()
{
    return ClipFactory::make("mjpeg.avi",
                             ClipFactory::numberedVideo("64x48", "10", 1) +
                                 QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj422p", "-q:v", "2"});
}

QString TestClips::transportStream()
{
    return ClipFactory::make("h264.ts", ClipFactory::numberedVideo("64x48", "30000/1001", 3) +
                                            ClipFactory::tone(48000, 3) + s_h264 +
                                            QStringList{"-c:a", "aac", "-shortest"});
}

QString TestClips::h264Opus()
{
    return ClipFactory::make("h264-opus.mp4", ClipFactory::numberedVideo("64x48", "25", 1) +
                                                  ClipFactory::tone(48000, 1) + s_h264 +
                                                  QStringList{"-c:a", "libopus", "-shortest"});
}

QString TestClips::h264WithSound(int channels, int sampleRate)
{
    return ClipFactory::make(QString("h264-aac-%1ch-%2.mp4").arg(channels).arg(sampleRate),
                             ClipFactory::numberedVideo("64x48", "25", 1) + ClipFactory::tone(sampleRate, 1) +
                                 s_h264 +
                                 QStringList{"-c:a", "aac", "-ac", QString::number(channels), "-shortest"});
}

QString TestClips::proresWithPcm(const QString& codec)
{
    return ClipFactory::make(QString("prores-%1.mov").arg(codec),
                             ClipFactory::numberedVideo("64x48", "24", 1) + ClipFactory::tone(48000, 1) +
                                 QStringList{"-c:v", "prores_ks", "-c:a", codec, "-shortest"});
}

QString TestClips::undecodableSound()
{
    const QString pcm = ClipFactory::make("h264-pcm.mov", ClipFactory::numberedVideo("64x48", "25", 1) +
                                                              ClipFactory::tone(48000, 1) + s_h264 +
                                                              QStringList{"-c:a", "pcm_s16le", "-shortest"});
    QFile file(pcm);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The sample description's codec: no decoder knows it.
    return ClipFactory::write("unknown-sound.mov", file.readAll().replace("sowt", "QQQQ"));
}

QString TestClips::twoVideoStreams()
{
    return ClipFactory::make(
        "two-videos.mov",
        ClipFactory::numberedVideo("64x48", "25", 1) +
            QStringList{"-f", "lavfi", "-i", "testsrc2=s=128x96:r=25:d=1", "-map", "0", "-map", "1"} +
            s_h264 + QStringList{"-disposition:v:0", "0", "-disposition:v:1", "default"});
}

} // namespace Velora::Test
