#include "libav/VideoStreamLength.h"

#include "libav/FrameRate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    int hours = 0;
    int minutes = 0;
    double seconds = 0.0;
    if (!tag || std::sscanf(tag->value, "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
        return 0.0;
    const double start =
        stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * av_q2d(stream->time_base) : 0.0;
    return hours * 3600.0 + minutes * 60.0 + seconds - start;
}

} // namespace

VideoStreamLength VideoStreamLength::of(const AVFormatContext* format, const AVStream* stream)
{
    VideoStreamLength length;
    if (!stream)
        return length;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        length.seconds = double(stream->duration) * av_q2d(stream->time_base);
    else
        length.seconds = taggedSeconds(stream);
    if (length.seconds <= 0 && format && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        length.seconds = double(format->duration) / AV_TIME_BASE;
    const FrameRate rate = FrameRate::of(stream);
    if (stream->nb_frames > 0 && !rate.variable) {
        length.frames = uint32_t(stream->nb_frames);
        length.estimated = false;
        return length;
    }
    if (rate.isKnown())
        length.frames = uint32_t(length.seconds * rate.framesPerSecond() + 0.5);
    // A variable rate's pictures do not fall evenly: the stream's length may leave out a part of
    // the last one's (its time stamps' reordering), whose frame is then one more. The movie
    // repeats the last picture up to the count.
    if (rate.variable && length.frames > 0)
        ++length.frames;
    return length;
}

} // namespace Velora
