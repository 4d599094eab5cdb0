#pragma once

#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace Velora {

// Opens FFmpeg's decoder for a demuxed stream, timed in the stream's time base.
class StreamDecoder
{
public:
    // Null after the warning of the step that failed: no context, no decoder, or not opened.
    // threads: the decoder's threads (pictureThreads() for a picture, 1 for sound).
    static AVCodecContext* open(const AVStream* stream, int threads, const char* noContext,
                                const char* noDecoder, const char* notOpened);
    // Frees a decoder open() or a reader opened (its concealments watched).
    static void close(AVCodecContext** context);
    // The threads of a picture decoder: FFmpeg's own choice (one a core and one more), at most
    // most. Each frame thread holds a picture and a decoder context of its own, tens of
    // megabytes at 1080p: a movie export's encoder and grade are slower than three threads'
    // decoding, while an image sequence's writers keep up with SequencePictureThreads.
    static int pictureThreads(int most = MaxPictureThreads);
    // Whether a decoder's result means a damaged packet (concealed or skipped by the decoder),
    // which a reader goes on from, rather than a decoder that cannot go on (no memory, a
    // misuse) or one that wants its pictures taken or has given them all.
    static bool isDamage(int result);
    // Whether a decoded frame is one its decoder marked as damaged and the decoder's log did not
    // count: decoded from a bitstream it could not read whole, or corrupt, but not concealed.
    static bool isMarkedDamaged(const AVFrame* frame);
    // The decoding steps every reader and export shares, which count the damage in *damaged:
    // a packet the decoder refuses is counted and gone on from (0); any other result is the
    // decoder's (EAGAIN: take its frames first). A null packet drains the decoder.
    static int send(AVCodecContext* context, const AVPacket* packet, int* damaged);
    // The decoder's next frame: a failure over damage is counted and passed over, a frame it
    // marked as damaged is counted and given out, and so is each picture it concealed damage in.
    static int receive(AVCodecContext* context, AVFrame* frame, int* damaged);
    // Sends the packet (null drains the decoder), taking the decoder's frames out first while it
    // is full, then gives take every frame it has, unreferencing the frame after each. Gives the
    // decoder's last answer (EAGAIN: it wants a packet, AVERROR_EOF: it has given all), a failure
    // of the decoder, or Stopped once take has answered false.
    static int decode(AVCodecContext* context, const AVPacket* packet, AVFrame* frame, int* damaged,
                      const std::function<bool(AVFrame*)>& take);
    // Not a decoder's answer: those are 0 or negative.
    static constexpr int Stopped = 1;
    static constexpr int MaxPictureThreads = 3;
    static constexpr int SequencePictureThreads = 5;
};

} // namespace Velora
