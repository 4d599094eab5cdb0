#pragma once

struct AVCodecContext;
struct AVStream;

namespace Velora {

// Opens FFmpeg's decoder for a demuxed stream, timed in the stream's time base.
class StreamDecoder
{
public:
    // Null after the warning of the step that failed: no context, no decoder, or not opened.
    // allCores decodes on every core, as the ffmpeg tool does for pictures.
    static AVCodecContext* open(const AVStream* stream, bool allCores, const char* noContext,
                                const char* noDecoder, const char* notOpened);
};

} // namespace Velora
