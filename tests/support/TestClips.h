#pragma once

#include <QString>

namespace Velora::Test {

// The clips the media tests share, made on first use (ClipFactory). Numbered pictures (see
// ClipFactory); H.264 has a key frame every 12 frames and B-frames.
class TestClips
{
public:
    // 64x48, 25 fps, 4 s (100 frames), AAC mono 48 kHz, MP4 ("avc1").
    static QString h264Aac();
    // 320x240, 25 fps, 2 s, AAC stereo 48 kHz, MP4.
    static QString h264Large();
    // 64x48, 25 fps, 4 s, no audio, MP4.
    static QString h264Silent();
    // 64x48, 24 fps, 2 s, ProRes ("apcn") and 16-bit PCM stereo 48 kHz, MOV.
    static QString proresPcm();
    // 64x48, 10 fps, 1 s, full-range MJPEG (yuvj422p), no audio, AVI.
    static QString mjpegFullRange();
    // 64x48, 29.97 fps, 3 s (90 frames), H.264 and AAC, MPEG-TS (starts at about 1.47 s).
    static QString transportStream();
    // 64x48, 25 fps, 1 s, H.264 and Opus, MP4: Media Foundation has no Opus decoder.
    static QString h264Opus();
    // 64x48, 25 fps, 1 s, H.264 with AAC of the given channels and rate, MP4.
    static QString h264WithSound(int channels, int sampleRate);
    // 64x48, 24 fps, 1 s, ProRes with PCM of the given FFmpeg codec (pcm_f32le, pcm_u8, ...), MOV.
    static QString proresWithPcm(const QString& codec);
    // 64x48, 25 fps, 1 s, H.264 with a sound stream of an unknown FOURCC ("QQQQ"), MOV.
    static QString undecodableSound();
    // 64x48 grey, 25 fps, 3 s, whose picture starts 27 ms after its sound (a 0.3 full-scale 440 Hz
    // tone, 48 kHz): in MP4 with AAC, the video of the FFmpeg encoder named (libx264, mpeg4),
    // a key frame a second, no B-frames; in MPEG-TS with MPEG-2 and AC-3 for "mpeg2video".
    static QString soundBeforePicture(const QString& videoCodec);
    // MOV with two video streams: the first numbered (64x48), the second (128x96) marked as the
    // default one, which FFmpeg prefers.
    static QString twoVideoStreams();
};

} // namespace Velora::Test
