#pragma once

struct AVCodecContext;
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
    // The threads of a picture decoder: FFmpeg's own choice (one a core and one more), at most
    // most. Each frame thread holds a picture and a decoder context of its own, tens of
    // megabytes at 1080p: a movie export's encoder and grade are slower than three threads'
    // decoding, while an image sequence's writers keep up with SequencePictureThreads.
    static int pictureThreads(int most = MaxPictureThreads);
    // Whether a decoder's result means a damaged packet (concealed or skipped by the decoder),
    // which a reader goes on from, rather than a decoder that cannot go on (no memory, a
    // misuse) or one that wants its pictures taken or has given them all.
    static bool isDamage(int result);
    // The pictures whose damage a decoder concealed (lost slices filled in from around them),
    // which it still gives out: FFmpeg's error resilience says so in its log, for every picture,
    // where a picture's own flags miss those that frame threads hand out before it has run.
    // open() watches its decoders; watchConcealment() another one, from nought. takeConcealed()
    // gives the count so far and starts it again.
    static void watchConcealment(AVCodecContext* context);
    static int takeConcealed(const AVCodecContext* context);
    static constexpr int MaxPictureThreads = 3;
    static constexpr int SequencePictureThreads = 5;
};

} // namespace Velora
