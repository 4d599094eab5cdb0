#include "libav/FrameRate.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Velora {

namespace {

// Faster than the average by less than this is a constant rate with uneven time stamps.
constexpr double s_variableAbove = 1.01;

bool usable(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

// The shortest time between pictures that the stream keeps to, in its time base: the 1 % of the
// shortest gaps is passed over (a stray stamp), and gaps within a tenth of that are one rate
// with uneven stamps, whose middle it takes. 0 when the index does not hold every picture.
int64_t shortestSteadyGap(const AVStream* stream)
{
    // FFmpeg 5.1 takes the stream as changeable, though it only reads it.
    AVStream* indexed = const_cast<AVStream*>(stream);
    const int entries = avformat_index_get_entries_count(indexed);
    if (entries < 3 || (stream->nb_frames > 0 && entries < stream->nb_frames * 9 / 10))
        return 0;
    std::vector<int64_t> times;
    times.reserve(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(indexed, i);
        if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME))
            times.push_back(entry->timestamp);
    }
    std::sort(times.begin(), times.end());
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] > times[i - 1])
            gaps.push_back(times[i] - times[i - 1]);
    }
    if (gaps.size() < 2)
        return 0;
    std::sort(gaps.begin(), gaps.end());
    const int64_t low = gaps[(gaps.size() - 1) / 100];
    const auto end = std::upper_bound(gaps.begin(), gaps.end(), low + low / 10);
    const auto steady = gaps.begin() + (gaps.size() - 1) / 100;
    return *(steady + (end - steady - 1) / 2);
}

// The usual rates within a thousandth, as cameras mean them.
AVRational snapped(AVRational rate)
{
    static const AVRational usual[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001}, {30, 1},
                                       {48, 1},       {50, 1}, {60000, 1001}, {60, 1},       {120, 1}};
    for (const AVRational& each : usual) {
        if (std::abs(av_q2d(rate) / av_q2d(each) - 1.0) < 0.001)
            return each;
    }
    return rate;
}

} // namespace

FrameRate FrameRate::of(const AVStream* stream)
{
    FrameRate rate;
    if (!stream)
        return rate;
    rate.average = usable(stream->avg_frame_rate) ? stream->avg_frame_rate : stream->r_frame_rate;
    if (!usable(rate.average))
        return FrameRate();
    rate.nominal = rate.average;
    AVRational fastest{0, 1};
    if (const int64_t gap = shortestSteadyGap(stream)) {
        av_reduce(&fastest.num, &fastest.den, stream->time_base.den, gap * stream->time_base.num, INT_MAX);
    } else {
        const AVFieldOrder order = stream->codecpar->field_order;
        const bool interlaced = order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
        if (!interlaced && usable(stream->r_frame_rate) &&
            av_q2d(stream->r_frame_rate) <= 1.5 * av_q2d(rate.average))
            fastest = stream->r_frame_rate;
    }
    // A rate four times the average is not a slower part but stamps that cannot be trusted.
    const double ratio = usable(fastest) ? av_q2d(fastest) / av_q2d(rate.average) : 0.0;
    if (ratio > s_variableAbove && ratio <= 4.0 && av_q2d(fastest) <= 1000.0) {
        rate.nominal = snapped(fastest);
        rate.variable = true;
    }
    return rate;
}

} // namespace Velora
