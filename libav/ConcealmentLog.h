#pragma once

#include <cstdarg>

struct AVCodecContext;

namespace Velora {

// Counts the pictures FFmpeg's error concealment mended, decoder by decoder, from the line it
// says for each. The mark it also puts on the picture is not enough: FFmpeg 5.1's frame-threaded
// H.264 decoder can hand a picture out before the thread that decodes it has marked it, while
// the line is said every time, on the decoder's thread (whose context's opaque is the one given).
class ConcealmentLog
{
public:
    // Before the decoder opens: its concealments count from 0 on.
    static void watch(AVCodecContext* context);
    // The concealments said since the last take.
    static int take(AVCodecContext* context);
    // Before the decoder is freed.
    static void forget(AVCodecContext* context);
    // FFmpeg's log callback: counts, then logs as FFmpeg's own callback does.
    static void handle(void* object, int level, const char* format, va_list arguments);
};

} // namespace Velora
