#include "libav/Deinterlacer.h"

#include "libav/EnumField.h"
#include "libav/LocalMediaInput.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace Velora {

namespace {

// The pictures' own time base does not matter: the filter gives each picture its time back.
constexpr AVRational s_timeBase{1, 90000};

} // namespace

Deinterlacer::FieldOrder Deinterlacer::fieldOrderOf(const AVStream* stream)
{
    if (!stream)
        return Progressive;
    // By the field shown first: "TB" is coded top first and shown bottom first.
    switch (enumValue(stream->codecpar->field_order)) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return TopFieldFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return BottomFieldFirst;
    default:
        return Progressive;
    }
}

void Deinterlacer::reset()
{
    m_graph.reset();
    m_source = nullptr;
    m_sink = nullptr;
    m_waiting.reset();
    m_ended = false;
    m_format = -1;
}

int Deinterlacer::build(const AVFrame* picture)
{
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        return AVERROR(ENOMEM);
    // One thread: the grade, not this, is what an export and the preview wait for.
    m_graph->nb_threads = 1;
    const AVRational aspect =
        picture->sample_aspect_ratio.num > 0 ? picture->sample_aspect_ratio : AVRational{1, 1};
    const QByteArray source = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                  .arg(picture->width)
                                  .arg(picture->height)
                                  .arg(picture->format)
                                  .arg(s_timeBase.num)
                                  .arg(s_timeBase.den)
                                  .arg(aspect.num)
                                  .arg(aspect.den)
                                  .toLatin1();
    const char* parity = m_order == TopFieldFirst ? "tff" : "bff";
    const QByteArray filter = QByteArray("mode=send_frame:deint=interlaced:parity=") + parity;
    AVFilterContext* bwdif = nullptr;
    int result = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in",
                                              source.constData(), nullptr, m_graph.get());
    if (result >= 0)
        result = avfilter_graph_create_filter(&bwdif, avfilter_get_by_name("bwdif"), "deinterlace",
                                              filter.constData(), nullptr, m_graph.get());
    if (result >= 0)
        result = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, m_graph.get());
    if (result >= 0)
        result = avfilter_link(m_source, 0, bwdif, 0);
    if (result >= 0)
        result = avfilter_link(bwdif, 0, m_sink, 0);
    // Formats the filter has no code for are converted to ones it has.
    if (result >= 0)
        result = avfilter_graph_config(m_graph.get(), nullptr);
    if (result < 0) {
        qWarning() << "The interlaced pictures cannot be deinterlaced:" << LocalMediaInput::errorText(result);
        m_graph.reset();
        m_source = m_sink = nullptr;
        return result;
    }
    m_width = picture->width;
    m_height = picture->height;
    m_format = picture->format;
    return 0;
}

int Deinterlacer::push(AVFrame* picture)
{
    if (isActive() && picture &&
        (!m_graph || picture->width != m_width || picture->height != m_height ||
         picture->format != m_format)) {
        // A stream that changes its size starts the filter anew; pictures it cannot take pass on
        // woven rather than not at all.
        if (build(picture) < 0)
            m_order = Progressive;
    }
    if (!isActive()) {
        if (!picture) {
            m_ended = true;
            return 0;
        }
        if (!m_waiting)
            m_waiting.reset(av_frame_alloc());
        if (!m_waiting)
            return AVERROR(ENOMEM);
        av_frame_unref(m_waiting.get());
        av_frame_move_ref(m_waiting.get(), picture);
        return 0;
    }
    if (!picture) {
        m_ended = true;
        return m_source ? av_buffersrc_add_frame(m_source, nullptr) : 0;
    }
    const int64_t time =
        picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
    picture->pts = time;
    return av_buffersrc_add_frame_flags(m_source, picture, 0);
}

int Deinterlacer::pull(AVFrame* picture)
{
    if (!isActive()) {
        if (m_waiting && m_waiting->buf[0]) {
            av_frame_move_ref(picture, m_waiting.get());
            return 0;
        }
        return m_ended ? AVERROR_EOF : AVERROR(EAGAIN);
    }
    if (!m_sink)
        return m_ended ? AVERROR_EOF : AVERROR(EAGAIN);
    const int result = av_buffersink_get_frame(m_sink, picture);
    if (result < 0)
        return result;
    // The filter counts in half its input's time base, for its field rate.
    if (picture->pts != AV_NOPTS_VALUE)
        picture->pts = av_rescale_q(picture->pts, av_buffersink_get_time_base(m_sink), s_timeBase);
    picture->best_effort_timestamp = picture->pts;
    return 0;
}

} // namespace Velora
