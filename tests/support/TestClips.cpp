/*
 * Describes each shared clip as FFmpeg arguments and leaves the making to ClipFactory. The
 * argument lists follow FFmpeg's order: inputs first, then the options of the output. Most H.264
 * clips go through h264WithTone, which adds the common encoder settings, while the others spell
 * out their codecs. Where a method takes parameters, the file name carries them, so that different
 * variants do not share a file.
 */
#include "tests/support/TestClips.h"

#include "tests/support/ClipFactory.h"

#include <QFile>

namespace Velora::Test {

namespace {

// Key frames every 12 frames exactly (every numbered frame would otherwise be a scene cut).
const QStringList s_h264 = {"-c:v",          "libx264", "-g",  "12", "-keyint_min", "12",
                            "-sc_threshold", "0",       "-bf", "2",  "-pix_fmt",    "yuv420p"};

// Numbered H.264 pictures with a tone coded by the sound arguments, as long as the shorter.
QString h264WithTone(const QString& fileName, const QString& size, const QString& rate, double seconds,
                     int sampleRate, const QStringList& sound)
{
    return ClipFactory::make(fileName, ClipFactory::numberedVideo(size, rate, seconds) +
                                           ClipFactory::tone(sampleRate, seconds) + s_h264 + sound +
                                           QStringList{"-shortest"});
}

} // namespace

QString TestClips::h264Aac()
{
    return h264WithTone("h264-aac.mp4", "64x48", "25", 4, 48000, {"-c:a", "aac"});
}

QString TestClips::h264Large()
{
    return h264WithTone("h264-large.mp4", "320x240", "25", 2, 48000, {"-c:a", "aac", "-ac", "2"});
}

QString TestClips::h264Silent()
{
    // No sound input here, so -shortest is not needed to trim the clip.
    return ClipFactory::make("h264-silent.mp4", ClipFactory::numberedVideo("64x48", "25", 4) + s_h264);
}

QString TestClips::proresPcm()
{
    // The tone is turned into stereo by -ac 2 on the output.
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
    // The rate is given as a fraction because 29.97 is only rounded: 3 s at 30000/1001 are 89.9,
    // thus 90 frames.
    return h264WithTone("h264.ts", "64x48", "30000/1001", 3, 48000, {"-c:a", "aac"});
}

QString TestClips::soundBeforePicture(const QString& videoCodec)
{
    const QStringList picture{"-f", "lavfi", "-i", "color=c=0x404040:s=64x48:r=25:d=3"};
    // The tone lasts 27 ms longer than the 3 s picture, so that in the MP4, where the picture is
    // delayed by that much, both end together.
    const QStringList tone{"-f", "lavfi", "-i", "aevalsrc='0.3*sin(2*PI*440*t)':s=48000:d=3.027"};
    // -itsoffset applies to the input that follows it. Placed between the two inputs, it moves
    // only the tone, 21.67 ms earlier, and leaves the picture alone.
    if (videoCodec == QLatin1String("mpeg2video"))
        return ClipFactory::make(
            "early-sound-mpeg2video.ts",
            picture + QStringList{"-itsoffset", "-0.02167"} + tone +
                QStringList{"-c:v", "mpeg2video", "-bf", "0", "-q:v", "2", "-c:a", "ac3", "-f", "mpegts"});
    // With a time base of 1/1000, PTS+27 delays the picture by 27 ms. The encoder and the track
    // need the same fine time base: in steps of 1/25 s, or 40 ms, the delay could not be
    // expressed. Passthrough keeps FFmpeg from moving the frames back onto a regular grid.
    return ClipFactory::make(QString("early-sound-%1.mp4").arg(videoCodec),
                             picture + tone +
                                 QStringList{"-vf", "settb=1/1000,setpts=PTS+27", "-enc_time_base:v",
                                             "1/1000", "-video_track_timescale", "1000", "-fps_mode",
                                             "passthrough", "-c:v", videoCodec, "-bf", "0", "-g", "25",
                                             "-c:a", "aac"});
}

QString TestClips::h264Opus()
{
    return h264WithTone("h264-opus.mp4", "64x48", "25", 1, 48000, {"-c:a", "libopus"});
}

QString TestClips::h264WithSound(int channels, int sampleRate)
{
    // Channels and rate are both in the name: 2 and 44100 give h264-aac-2ch-44100.mp4.
    return h264WithTone(QString("h264-aac-%1ch-%2.mp4").arg(channels).arg(sampleRate), "64x48", "25", 1,
                        sampleRate, {"-c:a", "aac", "-ac", QString::number(channels)});
}

QString TestClips::proresWithPcm(const QString& codec)
{
    return ClipFactory::make(QString("prores-%1.mov").arg(codec),
                             ClipFactory::numberedVideo("64x48", "24", 1) + ClipFactory::tone(48000, 1) +
                                 QStringList{"-c:v", "prores_ks", "-c:a", codec, "-shortest"});
}

QString TestClips::undecodableSound()
{
    // FFmpeg marks little-endian 16-bit PCM in MOV as "sowt", the code replaced below.
    const QString pcm = h264WithTone("h264-pcm.mov", "64x48", "25", 1, 48000, {"-c:a", "pcm_s16le"});
    QFile file(pcm);
    // An empty name tells the caller that the source clip could not be read. The new code is as
    // long as the old one, so sizes and offsets inside the container still hold.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The sample description's codec: no decoder knows it.
    return ClipFactory::write("unknown-sound.mov", file.readAll().replace("sowt", "QQQQ"));
}

QString TestClips::twoVideoStreams()
{
    // Without the two -map options FFmpeg would choose a single video stream. The dispositions
    // then clear the default mark on the first and set it on the second; the encoder settings
    // apply to both.
    return ClipFactory::make(
        "two-videos.mov",
        ClipFactory::numberedVideo("64x48", "25", 1) +
            QStringList{"-f", "lavfi", "-i", "testsrc2=s=128x96:r=25:d=1", "-map", "0", "-map", "1"} +
            s_h264 + QStringList{"-disposition:v:0", "0", "-disposition:v:1", "default"});
}

} // namespace Velora::Test
