#include "libav/VideoStreamLength.h"

#include "libav/FrameRate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Velora {

namespace {

// A Matroska track's own length, which its muxer writes as the tag "DURATION" (HH:MM:SS.fraction,
// the time its last frame ends); FFmpeg gives such a stream the file's duration only. 0 when
// there is none.
double taggedSeconds(const AVStream* stream)
{
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    if (!tag || std::sscanf(tag->value, "%lf:%lf:%lf", &hours, &minutes, &seconds) != 3)
        return 0.0;
    const double start =
        stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * av_q2d(stream->time_base) : 0.0;
    return hours * 3600.0 + minutes * 60.0 + seconds - start;
}

// The pictures a stream presents where the container's index is its table of samples (MOV,
// MP4): those an edit list does not leave out. -1 elsewhere.
int64_t presentedInIndex(const AVFormatContext* format, const AVStream* stream)
{
    if (!format || !format->iformat || !std::strstr(format->iformat->name, "mov"))
        return -1;
    // FFmpeg 5.1 takes the stream as changeable, though it only reads it.
    AVStream* indexed = const_cast<AVStream*>(stream);
    const int entries = avformat_index_get_entries_count(indexed);
    if (entries <= 0)
        return -1;
    int64_t presented = 0;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(indexed, i);
        if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME))
            ++presented;
    }
    return presented;
}

} // namespace

VideoStreamLength VideoStreamLength::of(const AVFormatContext* format, const AVStream* stream)
{
    VideoStreamLength length;
    if (!stream)
        return length;
    double seconds = 0.0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        seconds = double(stream->duration) * av_q2d(stream->time_base);
    else
        seconds = taggedSeconds(stream);
    if (seconds <= 0 && format && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    if (!inRange(seconds, MostSeconds))
        return length;
    length.seconds = seconds;
    double frames = 0.0;
    if (stream->nb_frames > 0) {
        const int64_t presented = presentedInIndex(format, stream);
        frames = double(presented > 0 ? presented : stream->nb_frames);
        length.estimated = false;
    } else if (const FrameRate rate = FrameRate::of(stream); rate.isKnown()) {
        frames = std::floor(seconds * rate.framesPerSecond() + 0.5);
    }
    if (!inRange(frames, MostFrames)) {
        length = VideoStreamLength();
        return length;
    }
    length.frames = uint32_t(frames);
    return length;
}

} // namespace Velora
