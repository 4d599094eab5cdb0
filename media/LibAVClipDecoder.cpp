/*
 * Decodes a clip through two demuxers on the same path, one for pictures and one for sound, so
 * that reading one does not move the other. Pictures pass from packet to decoder, deinterlacer and
 * scaler into a Frame; sound passes from packet to decoder and, where its format needs it, a
 * resampler into an AudioPacket. Both count time from the video stream's start, and seek moves
 * both together. openVideo has to come before openStreams, and fill needs the decoders openStreams
 * made, because it seeks and reads a picture for the thumbnail.
 */
#include "media/LibAVClipDecoder.h"

#include "libav/ColourDescription.h"
#include "libav/Deinterlacer.h"
#include "libav/FrameRate.h"
#include "libav/HundredNanoseconds.h"
#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"
#include "libav/VideoStreamLength.h"
#include "media/AudioPacket.h"
#include "media/Frame.h"
#include "platform/mf/MfFormatMapping.h"
#include "records/AssetMetadata.h"

#include <QDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <limits>
#include <memory>

namespace Velora {

namespace {

// Sample formats passed on as they are, with the sample size the record gives them; every other
// format is converted to signed 16-bit (float, double and 8-bit samples included, which would
// otherwise play as noise).
bool keptAsDecoded(int format, int32_t* bits)
{
    // Only interleaved formats match. Planar ones such as AV_SAMPLE_FMT_S16P fall through to
    // conversion, which lets readSound copy a kept format from data[0] alone.
    if (format == AV_SAMPLE_FMT_S16) {
        *bits = 16;
        return true;
    }
    if (format == AV_SAMPLE_FMT_S32) {
        *bits = 32;
        return true;
    }
    *bits = 16;
    return false;
}

// Time in 100-ns units of a stream timestamp: the time base as a single-precision number, the
// products in double precision.
int64_t streamTime(int64_t timestamp, AVRational timeBase)
{
    const float base = float(timeBase.num) / float(timeBase.den);
    // Timestamp 50 at a time base of 1/25 gives about 20,000,000, which is 2 s.
    return boundedHundredNs(double(timestamp) * double(base) * HundredNsPerSecond);
}

// A picture's or sound frame's length in 100-ns units from its packet's, as the stream gives it.
int64_t streamDuration(int64_t duration, AVRational timeBase)
{
    return boundedHundredNs(
        double(float(timeBase.num) / float(timeBase.den) * float(duration) * float(HundredNsPerSecond)));
}

// The next frame of the stream's decoder, reading and sending the stream's packets as it needs
// them. Any read failure is taken as the end of the file: the decoder is drained, so its delayed
// frames come out before AVERROR_EOF. Damage is gone on from, as the export does, and logged;
// another error is a decoding failure.
int receiveDecoded(AVFormatContext* format, int stream, AVCodecContext* codec, AVPacket* packet,
                   AVFrame* frame, bool* draining = nullptr)
{
    int damaged = 0;
    for (;;) {
        const int received = StreamDecoder::receive(codec, frame, &damaged);
        if (damaged > 0) {
            qDebug() << "Damage was concealed in stream" << stream;
            damaged = 0;
        }
        // EAGAIN means that the decoder wants another packet. A frame, the end of the stream or an
        // error goes straight back to the caller.
        if (received != AVERROR(EAGAIN))
            return received;
        if (av_read_frame(format, packet) < 0) {
            if (draining)
                *draining = true;
            // The null packet starts the draining. Its result is not looked at, since the next
            // receive tells whether delayed frames remain or the end is reached.
            StreamDecoder::send(codec, nullptr, &damaged);
            continue;
        }
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        const int sent = StreamDecoder::send(codec, packet, &damaged);
        // The decoder keeps its own reference or copy of what it was sent, so the packet can be
        // let go at once and used for the next read.
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return sent;
    }
}

// A buffer of bytes for the scaler, whose vector code writes past the end of the rows it fills;
// null for a size of none.
BytesHandle paddedBytes(int bytes)
{
    // av_image_get_buffer_size reports an error as a negative number, which gives null here too,
    // so callers need only test the handle.
    return BytesHandle(
        bytes > 0 ? static_cast<uint8_t*>(av_malloc(size_t(bytes) + AV_INPUT_BUFFER_PADDING_SIZE)) : nullptr);
}

} // namespace

LibAVClipDecoder::LibAVClipDecoder(AssetMetadata* metadata, int mostPictureThreads)
    : ClipDecoder(metadata), m_mostPictureThreads(mostPictureThreads)
{
}

LibAVClipDecoder::~LibAVClipDecoder()
{
    releaseDecoders();
}

FormatHandle LibAVClipDecoder::openDemuxer(const QString& path)
{
    AVFormatContext* opened = nullptr;
    const int result = LocalMediaInput::open(path, &opened);
    // The handle takes the context before the result is looked at, so that one left by a failed
    // open is released on the early return.
    FormatHandle format(opened);
    if (result < 0) {
        qWarning() << "Could not open the file." << LocalMediaInput::errorText(result);
        return nullptr;
    }
    // Failed probing is only logged. The demuxer is still returned, and the later checks for a
    // stream, a decoder and a picture size decide whether the clip can be used.
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        qWarning() << "Could not find stream information\n";
    return format;
}

double LibAVClipDecoder::videoSeconds() const
{
    // Needs an open demuxer and a chosen stream, neither of which is checked here; readDuration
    // tests both first.
    return VideoStreamLength::of(m_videoFormat.get(), m_videoFormat->streams[m_videoStream]).seconds;
}

uint32_t LibAVClipDecoder::frameCountError() const
{
    if (m_videoFormat && m_videoStream >= 0)
        return VideoStreamLength::of(m_videoFormat.get(), m_videoFormat->streams[m_videoStream]).error();
    return VideoStreamLength::EstimateError;
}

bool LibAVClipDecoder::endingPointApplies(unsigned int endingPoint) const
{
    // An ending point at or past the frame count means the whole clip: with 100 frames, 99 applies
    // and 100 does not.
    return endingPoint < m_metadata->frames;
}

bool LibAVClipDecoder::open()
{
    return openVideo() && openStreams();
}

bool LibAVClipDecoder::openVideo()
{
    m_videoFormat = openDemuxer(m_metadata->path);
    if (!m_videoFormat)
        return false;
    // This only makes sure that there is a video stream to open; the index is not kept, and
    // openStreams makes the choice.
    const int best = av_find_best_stream(m_videoFormat.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0) {
        qWarning() << "Could not find any video stream in input file" << LocalMediaInput::errorText(best);
        m_videoFormat.reset();
        return false;
    }
    return true;
}

bool LibAVClipDecoder::openStreams()
{
    if (!m_videoFormat)
        return false;
    // The first video stream is taken, whatever the library prefers: with video streams 0 and 2,
    // stream 0 is decoded even if 2 is judged best, and the difference is only logged.
    m_videoStream = -1;
    for (unsigned i = 0; i < m_videoFormat->nb_streams && m_videoStream < 0; ++i) {
        if (m_videoFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            m_videoStream = int(i);
    }
    if (m_videoStream < 0) {
        qWarning() << "Didn't find a video stream.";
        return false;
    }
    const int best = av_find_best_stream(m_videoFormat.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best == AVERROR_STREAM_NOT_FOUND || best == AVERROR_DECODER_NOT_FOUND)
        return false;
    if (best != m_videoStream)
        qWarning() << "AV recommend a different video stream than the one we choose.";
    const AVStream* video = m_videoFormat->streams[m_videoStream];
    // A start of 132300 at 1/90000 gives 14,700,000, or 1.47 s. The same offset is taken from the
    // sound's times, which keeps the two in step; sound that begins before the first picture
    // therefore gets negative times. A stream without a start time counts from 0.
    m_timeOffset = video->start_time != AV_NOPTS_VALUE
                       ? boundedHundredNs(double(video->start_time) * av_q2d(video->time_base) *
                                          double(HundredNsPerSecond))
                       : 0;
    m_nextVideoTime = m_nextAudioTime = 0;

    if (av_find_best_stream(m_videoFormat.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0) {
        // False means that the file could not be opened a second time or showed no sound stream
        // there, and it fails the whole clip. A missing sound decoder returns true with hasAudio
        // cleared.
        if (!openAudio())
            return false;
    } else {
        m_metadata->hasAudio = false;
    }

    // Full-range pictures are converted as their plain formats; the record says full range.
    bool fullRange = false;
    const AVPixelFormat plain = PictureConverter::plainFormat(video->codecpar->format, &fullRange);
    m_videoCodec.reset(StreamDecoder::open(video, StreamDecoder::pictureThreads(m_mostPictureThreads),
                                           "No codec found for this particular file.", "Codec not found.",
                                           "Could not open codec."));
    if (!m_videoCodec)
        return false;
    m_deinterlacer = std::make_unique<Deinterlacer>(Deinterlacer::fieldOrderOf(video));
    if (fullRange) {
        m_videoCodec->pix_fmt = plain;
        m_videoCodec->color_range = AVCOL_RANGE_JPEG;
        m_metadata->colorRange = 2;
    }
    const int width = m_videoCodec->width;
    const int height = m_videoCodec->height;
    if (m_videoCodec->pix_fmt == AV_PIX_FMT_NONE || width <= 0 || height <= 0) {
        qWarning() << "Could not open codec.";
        return false;
    }
    m_videoPacket.reset(av_packet_alloc());
    m_decodedPicture.reset(av_frame_alloc());
    m_convertedPicture.reset(av_frame_alloc());
    // With an alignment of 1 the rows are packed: 1920 x 1080 takes 3840 bytes a row and 4,147,200
    // in all.
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUYV422, width, height, 1);
    m_convertedBuffer = paddedBytes(bytes);
    if (!m_videoPacket || !m_decodedPicture || !m_convertedPicture || !m_convertedBuffer) {
        qWarning() << "Could not get a scaler context";
        return false;
    }
    // The padding is left out of this count, so that only picture bytes are copied into frames.
    m_convertedBytes = size_t(bytes);
    // This only points the picture into m_convertedBuffer without owning it, so the buffer has to
    // live as long as the picture is used.
    av_image_fill_arrays(m_convertedPicture->data, m_convertedPicture->linesize, m_convertedBuffer.get(),
                         AV_PIX_FMT_YUYV422, width, height, 1);
    // readFrame passes this size to the scaler as its target, so frames keep the size found at
    // opening even if a later picture in the stream has another.
    m_convertedPicture->width = width;
    m_convertedPicture->height = height;
    return true;
}

bool LibAVClipDecoder::openAudio()
{
    m_audioFormat = openDemuxer(m_metadata->path);
    if (!m_audioFormat)
        return false;
    m_audioStream = LocalMediaInput::firstStream(m_audioFormat.get(), AVMEDIA_TYPE_AUDIO);
    if (m_audioStream < 0) {
        qWarning() << "Could not find any video stream in input file"
                   << LocalMediaInput::errorText(m_audioStream);
        m_audioFormat.reset();
        return false;
    }
    // Sound that cannot be decoded leaves the clip without sound rather than unopened.
    m_audioCodec.reset(StreamDecoder::open(m_audioFormat->streams[m_audioStream], 1,
                                           "No audio codec found for this particular file.",
                                           "Audio codec not found.", "Could not open audio codec."));
    m_audioPacket.reset(av_packet_alloc());
    m_decodedAudio.reset(av_frame_alloc());
    // The decoder, the demuxer and the stream index are cleared together because seek, readSound
    // and fill test them to tell whether there is sound to handle.
    if (!m_audioCodec || !m_audioPacket || !m_decodedAudio) {
        m_audioCodec.reset();
        m_audioFormat.reset();
        m_audioStream = -1;
        m_metadata->hasAudio = false;
        return true;
    }
    int32_t bits = 16;
    m_resampling = !keptAsDecoded(m_audioCodec->sample_fmt, &bits);
    m_metadata->bitsPerSample = bits;
    m_resampler.reset();
    m_metadata->hasAudio = true;
    return true;
}

// The picture demuxer and its stream index stay, so readDuration and frameCountError still answer
// afterwards. openStreams, which asks only for m_videoFormat, can then build the decoders again.
void LibAVClipDecoder::releaseDecoders()
{
    m_deinterlacer.reset();
    m_scaler.reset();
    m_videoCodec.reset();
    m_audioCodec.reset();
    m_audioFormat.reset();
    m_decodedPicture.reset();
    m_convertedPicture.reset();
    m_decodedAudio.reset();
    m_convertedBuffer.reset();
    m_convertedBytes = 0;
    m_audioPacket.reset();
    m_resampler.reset();
    m_resampling = 0;
    m_resampledBuffer = QByteArray();
    m_audioStream = -1;
    dropPendingFrame();
}

int64_t LibAVClipDecoder::readDuration()
{
    // No decoder is needed for this. A length of 4.5 s gives 45,000,000, and -1 says that no
    // stream has been chosen yet.
    if (m_videoFormat && m_videoStream >= 0)
        return int64_t(std::round(videoSeconds() * HundredNsPerSecond));
    return -1;
}

bool LibAVClipDecoder::fill(std::unique_ptr<Frame>* thumbnail)
{
    if (!m_videoFormat || !m_videoCodec || m_videoStream < 0)
        return false;
    const AVStream* video = m_videoFormat->streams[m_videoStream];
    // 1080 is not a multiple of the 16 rows of a macroblock, so a 1920-wide stream can be coded
    // with 1088 rows. The record gets the 1080 that are meant to be seen.
    int32_t height = m_videoCodec->height;
    if (m_videoCodec->width == 1920 && height == 1088)
        height = 1080;
    m_metadata->width = m_videoCodec->width;
    m_metadata->height = height;
    // Read as an export of it is tagged.
    m_metadata->colorMatrix = uint32_t(ColourDescription::of(video->codecpar).matrix);
    // As Media Foundation's reader gives them.
    m_metadata->rotation = MfFormatMapping::rotationOf(video);
    const AVRational aspect = MfFormatMapping::pixelAspectOf(video);
    m_metadata->pixelAspectNumerator = uint32_t(aspect.num);
    m_metadata->pixelAspectDenominator = uint32_t(aspect.den);
    m_metadata->interlaceMode = MfFormatMapping::interlaceModeOf(video);
    const FrameRate rate = FrameRate::of(video);
    // Frame numbers, the times of frames and the ending point are all counted by the rate, so a
    // clip without one is refused.
    if (!rate.isKnown()) {
        qWarning() << "No frame rate for" << m_metadata->path;
        return false;
    }
    // The rate has to be in the record before makeThumbnail runs, since the seeking and reading
    // done there count frames by it.
    m_metadata->fpsNumerator = uint32_t(rate.average.num);
    m_metadata->fpsDenominator = uint32_t(rate.average.den);
    m_metadata->bitrate = int32_t(uint32_t(m_videoFormat->bit_rate & 0xFFFFFFFF));

    const VideoStreamLength length = VideoStreamLength::of(m_videoFormat.get(), video);
    const double seconds = length.seconds;
    m_metadata->frames = length.frames;
    setDuration(int64_t(std::round(seconds * HundredNsPerSecond)));
    m_metadata->duration = int32_t(std::round(seconds * 1000 + 0.5));
    if (m_metadata->frames == 0 || duration() <= 0) {
        qWarning() << "No frames in" << m_metadata->path;
        return false;
    }

    // Long clips show frame 25, short ones their middle: 300 frames give 25, 10 give 5 and a
    // single frame gives 0.
    const unsigned int wanted = m_metadata->frames > 25 ? 25 : m_metadata->frames / 2;
    if (!makeThumbnail(wanted, thumbnail))
        return false;

    // The pictures are complete by now, so a lack of sound only clears hasAudio and the clip is
    // still accepted.
    if (av_find_best_stream(m_videoFormat.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0 ||
        !m_audioCodec) {
        m_metadata->hasAudio = false;
        return true;
    }
    int32_t bits = 16;
    // Only the sample size is wanted here; m_resampling was already settled by the same test in
    // openAudio.
    keptAsDecoded(m_audioCodec->sample_fmt, &bits);
    m_metadata->channels = m_audioCodec->ch_layout.nb_channels;
    m_metadata->bitsPerSample = bits;
    m_metadata->sampleRate = m_audioCodec->sample_rate;
    m_metadata->audioFrames = int32_t(m_audioFormat->streams[m_audioStream]->nb_frames & 0xFFFFFFFF);
    m_metadata->hasAudio = true;
    return true;
}

bool LibAVClipDecoder::makeThumbnail(unsigned int wanted, std::unique_ptr<Frame>* thumbnail)
{
    // At the picture's display aspect, as it is shown.
    const double shown = double(m_videoCodec->width) * m_metadata->pixelAspectNumerator /
                         qMax<uint32_t>(m_metadata->pixelAspectDenominator, 1);
    // A width of 1440 with a 4:3 pixel aspect is shown 1920 wide. The bounds keep the result
    // between 1 and the largest int, so a numerator of 0 gives a width of 1.
    const int shownWidth = int(std::lround(qBound(1.0, shown, double(std::numeric_limits<int>::max()))));
    const QSize size = thumbnailSize(shownWidth, m_videoCodec->height);
    PictureConverter thumbnailScaler;
    const FrameHandle picture(av_frame_alloc());
    // An invalid size becomes -1, for which paddedBytes gives null, and the check below then
    // refuses it.
    const int bytes =
        size.isValid() ? av_image_get_buffer_size(AV_PIX_FMT_BGRA, size.width(), size.height(), 1) : -1;
    const BytesHandle buffer = paddedBytes(bytes);
    if (!picture || !buffer) {
        qWarning() << "Can't get a frame converter for the thumbnail...";
        return false;
    }
    av_image_fill_arrays(picture->data, picture->linesize, buffer.get(), AV_PIX_FMT_BGRA, size.width(),
                         size.height(), 1);

    // The thumbnail needs its own width, height and stride while the clip's record keeps the full
    // size, so it gets a copy. At 160 x 90 the stride is 640 and the picture takes 57,600 bytes.
    auto copy = std::make_unique<AssetMetadata>(*m_metadata);
    copy->width = size.width();
    copy->height = size.height();
    copy->stride = size.width() * 4;
    copy->frameBytes = copy->height * copy->stride;
    auto made = std::make_unique<Frame>(std::move(copy));

    // Seeking by frame number does not work with these demuxers: a precise seek by time decodes
    // on to the frame and keeps the decoder's picture of it.
    m_lastPicture.reset(av_frame_alloc());
    if (wanted > 0)
        seekToFrame(wanted, true);
    else
        seek(0);
    ReadEnd end = ReadEnd::None;
    // A precise seek may already have read the wanted frame and kept it as pending. Reading
    // without asking for it first would give the one after.
    std::unique_ptr<Frame> frame = takePendingFrame();
    if (!frame)
        frame = readFrame(&end);
    // Taken out before the checks below, so that m_lastPicture is empty again on each way out and
    // later reads stop keeping their pictures.
    const FrameHandle chosen = std::move(m_lastPicture);
    if (!frame) {
        if (end == ReadEnd::Failure)
            qDebug() << "Decode Error.";
        return false;
    }
    // The clip's row length is first known from a converted frame: 1920 pixels give 3840 bytes.
    // The thumbnail's copy was made earlier and keeps its own stride.
    m_metadata->stride = frame->bytesPerRow;
    m_metadata->frameBytes = m_metadata->height * m_metadata->stride;
    // A failed conversion does not fail the clip. The thumbnail is then handed on without pixels,
    // and its toImage gives null.
    if (thumbnailScaler.convert(chosen.get(), AV_PIX_FMT_BGRA, size.width(), size.height(), picture->data,
                                picture->linesize)) {
        made->bytesPerRow = picture->linesize[0];
        copyRows(made.get(), buffer.get(), size_t(bytes));
    }
    *thumbnail = std::move(made);
    // The decoder now stands just past the thumbnail's frame, so reading the clip from its start
    // needs a seek first.
    return true;
}

bool LibAVClipDecoder::seek(int64_t time)
{
    if (!m_videoFormat || m_videoStream < 0)
        return false;
    const auto seekDemuxer = [this](AVFormatContext* format, const AVStream* stream, int64_t at) {
        // The offset is added back because the demuxer counts in the file's own times: time 0 with
        // an offset of 14,700,000 seeks to 132300 at 1/90000.
        int64_t target = av_rescale_q(at + m_timeOffset, HundredNsTimeBase, stream->time_base);
        // Only the sound's packet before the first is sought before the start (an AAC stream's
        // first packet is at a negative time).
        if (target < 0 && at >= 0)
            target = 0;
        // Transport and program streams seek by searching timestamps, which can land after the
        // start; their start is their first byte.
        const QByteArray demuxer = format->iformat->name;
        int result = 0;
        if (at <= 0 && (demuxer == "mpegts" || demuxer == "mpeg"))
            result = av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
        else
            // Any key frame at or before the time: a clip cut without coding again starts its
            // pictures from a key frame before its first shown one, at a negative time.
            result = avformat_seek_file(format, stream->index, INT64_MIN, target, target, 0);
        if (result < 0)
            qWarning() << "Could not seek through the stream at position" << target
                       << "with error:" << LocalMediaInput::errorText(result);
        return result >= 0;
    };
    const AVStream* video = m_videoFormat->streams[m_videoStream];
    // The decoder starts at the first key frame after where the demuxer lands. Some demuxers
    // (MPEG-TS) land after the time or between key frames: step back until that key frame is
    // not later than the time, and hand it to the decoder.
    int64_t target = time;
    int64_t stepBack = HundredNsPerSecond;
    for (int attempt = 0;; ++attempt) {
        if (!seekDemuxer(m_videoFormat.get(), video, target))
            return false;
        // Pictures from the old position would otherwise come out first after the seek. Flushing
        // also ends the draining state, without which a decoder that had reached the end would
        // take no more packets. The deinterlacer holds pictures of its own and is cleared for the
        // same reason.
        if (m_videoCodec)
            avcodec_flush_buffers(m_videoCodec.get());
        if (m_deinterlacer)
            m_deinterlacer->reset();
        bool keyFound = false;
        while (!keyFound && av_read_frame(m_videoFormat.get(), m_videoPacket.get()) >= 0) {
            keyFound =
                m_videoPacket->stream_index == m_videoStream && (m_videoPacket->flags & AV_PKT_FLAG_KEY);
            if (!keyFound)
                av_packet_unref(m_videoPacket.get());
        }
        // Without a key frame before the end of the file the time counts as later than any other,
        // which forces another step back.
        const int64_t keyTime =
            keyFound
                ? streamTime(m_videoPacket->pts != AV_NOPTS_VALUE ? m_videoPacket->pts : m_videoPacket->dts,
                             video->time_base) -
                      m_timeOffset
                : INT64_MAX;
        // A key frame up to 10000 units (1 ms) late still counts as on time. The search also ends
        // once it has started from the beginning or used up its attempts, with whatever key frame
        // was found.
        if (keyTime <= time + 10000 || target <= 0 || attempt + 1 >= SeekBackAttempts) {
            // The key frame's packet has already been taken from the demuxer. Unless it is sent
            // now, the next read starts behind it and the pictures that follow lack their
            // reference.
            if (keyFound && m_videoCodec) {
                int damaged = 0;
                StreamDecoder::send(m_videoCodec.get(), m_videoPacket.get(), &damaged);
            }
            av_packet_unref(m_videoPacket.get());
            break;
        }
        av_packet_unref(m_videoPacket.get());
        // For a time of 5 s the tries start at 5, 4, 3 and 1 s and then at 0, as long as attempts
        // remain; the last one goes to 0 in any case.
        target = attempt + 2 < SeekBackAttempts ? qMax<int64_t>(0, time - stepBack) : 0;
        stepBack *= 2;
    }
    // Used by readFrame for a picture without a timestamp. Decoding starts at the key frame, so
    // the first pictures read after a seek can be earlier than this time.
    m_nextVideoTime = time;
    if (m_metadata->hasAudio && m_audioFormat && m_audioStream >= 0) {
        // Sound is positioned by its own time base at the same time, not scaled by the ratio of
        // the two streams' lengths. A decoder with overlapping frames (AAC, AC-3) decodes its
        // first packet after a seek half faded: it starts a packet early, and what that packet
        // decodes to is dropped.
        const AVCodecParameters* sound = m_audioFormat->streams[m_audioStream]->codecpar;
        // A frame of 1024 samples at 48000 Hz gives 213,333. Codecs that state no frame size get
        // no early start.
        const int64_t warmUp = sound->frame_size > 0 && sound->sample_rate > 0
                                   ? av_rescale(sound->frame_size, HundredNsPerSecond, sound->sample_rate)
                                   : 0;
        if (!seekDemuxer(m_audioFormat.get(), m_audioFormat->streams[m_audioStream], time - warmUp))
            return false;
        if (m_audioCodec)
            avcodec_flush_buffers(m_audioCodec.get());
        // Samples the resampler may still hold belong to the old position.
        m_resampler.reset();
        m_nextAudioTime = time;
        // INT64_MIN turns the dropping in readSound off, as no sound ends that early.
        m_dropAudioBefore = warmUp > 0 ? time : INT64_MIN;
    }
    return true;
}

bool LibAVClipDecoder::decodePicture(ReadEnd* end)
{
    for (;;) {
        // The deinterlacer is asked first, since it may still have a picture from earlier input.
        // Only when it wants more is one picture decoded and pushed, and the loop then asks again.
        int result = m_deinterlacer->pull(m_decodedPicture.get());
        if (result == 0)
            return true;
        if (result == AVERROR_EOF) {
            *end = ReadEnd::EndOfStream;
            return false;
        }
        if (result == AVERROR(EAGAIN)) {
            result = receiveDecoded(m_videoFormat.get(), m_videoStream, m_videoCodec.get(),
                                    m_videoPacket.get(), m_decodedPicture.get());
            // At the end of the stream the null push tells the deinterlacer that nothing more
            // comes, so that it can give out what it holds before it reports the end itself.
            if (result == 0 || result == AVERROR_EOF)
                result = m_deinterlacer->push(result == 0 ? m_decodedPicture.get() : nullptr);
        }
        if (result < 0) {
            qDebug() << "Decode Error, code:" << result;
            *end = ReadEnd::Failure;
            return false;
        }
    }
}

std::unique_ptr<Frame> LibAVClipDecoder::readFrame(ReadEnd* end)
{
    *end = ReadEnd::Failure;
    if (!m_videoFormat || !m_videoCodec || m_videoStream < 0)
        return nullptr;
    // The end reason is already Failure here and becomes None only with a finished frame, so the
    // early returns need not set it; decodePicture changes it to EndOfStream when the pictures run
    // out.
    if (!decodePicture(end))
        return nullptr;
    const AVRational timeBase = m_videoFormat->streams[m_videoStream]->time_base;
    int64_t duration = streamDuration(m_decodedPicture->pkt_duration, timeBase);
    // A picture without a length lasts one frame at the clip's rate, 400,000 at 25 fps.
    if (duration <= 0 && timing().isKnown())
        duration = timing().timeOfFrame(1);
    // Times count from the stream's first picture (an MPEG-TS clip starts at about 1.47 s).
    const int64_t time = m_decodedPicture->best_effort_timestamp != AV_NOPTS_VALUE
                             ? streamTime(m_decodedPicture->best_effort_timestamp, timeBase) - m_timeOffset
                             : m_nextVideoTime;
    m_nextVideoTime = time + duration;
    // The frame points to the clip's record rather than to a copy, so the record has to outlive
    // it.
    auto frame = std::make_unique<Frame>(m_metadata, time, duration);
    const bool converted =
        m_scaler.convert(m_decodedPicture.get(), AV_PIX_FMT_YUYV422, m_convertedPicture->width,
                         m_convertedPicture->height, m_convertedPicture->data, m_convertedPicture->linesize);
    // This is set only while a thumbnail is made. The move empties m_decodedPicture, so it has to
    // come after the conversion that reads from it.
    if (m_lastPicture) {
        av_frame_unref(m_lastPicture.get());
        av_frame_move_ref(m_lastPicture.get(), m_decodedPicture.get());
    }
    av_frame_unref(m_decodedPicture.get());
    // Set before the rows are copied, because the record's stride may still be unset while the
    // thumbnail's frame is being read.
    frame->bytesPerRow = m_convertedPicture->linesize[0];
    if (!converted || !copyRows(frame.get(), m_convertedBuffer.get(), m_convertedBytes)) {
        qDebug() << "Decode Error, code:" << AVERROR(EINVAL);
        return nullptr;
    }
    frame->frameNumber = timing().frameNumberAt(time);
    *end = ReadEnd::None;
    return frame;
}

// Null stands alike for a clip without sound, the end of the stream, a decoding error and the
// ending point, so a caller cannot tell them apart.
std::unique_ptr<AudioPacket> LibAVClipDecoder::readSound(unsigned int endingPoint)
{
    if (!m_audioFormat || !m_audioCodec || m_audioStream < 0)
        return nullptr;
    const AVFrame* sound = m_decodedAudio.get();
    const AVRational timeBase = m_audioFormat->streams[m_audioStream]->time_base;
    int64_t time = 0;
    int64_t duration = 0;
    // Frames that end at or before m_dropAudioBefore are skipped. After a seek to 10,000,000, one
    // that starts at 9,786,667 and lasts 213,333 is dropped, while one that ends later is kept
    // whole.
    do {
        av_frame_unref(m_decodedAudio.get());
        bool draining = false;
        const int received = receiveDecoded(m_audioFormat.get(), m_audioStream, m_audioCodec.get(),
                                            m_audioPacket.get(), m_decodedAudio.get(), &draining);
        if (received == AVERROR_EOF) {
            qDebug() << "End Of Audio stream";
            return nullptr;
        }
        if (received < 0) {
            qDebug() << "Audio Decode Error.";
            return nullptr;
        }
        if (draining)
            qDebug() << "End Of Audio stream";
        duration = streamDuration(sound->pkt_duration, timeBase);
        // Without a length from the packet, the samples give it.
        if (duration <= 0 && sound->sample_rate > 0)
            duration = av_rescale(sound->nb_samples, HundredNsPerSecond, sound->sample_rate);
        time = sound->best_effort_timestamp != AV_NOPTS_VALUE
                   ? streamTime(sound->best_effort_timestamp, timeBase) - m_timeOffset
                   : m_nextAudioTime;
        m_nextAudioTime = time + duration;
    } while (time + duration <= m_dropAudioBefore);
    // Once a frame is kept, nothing more is dropped until the next seek.
    m_dropAudioBefore = INT64_MIN;
    // The start of the sound decides, so a frame that begins before the ending point and runs past
    // it is returned whole.
    if (endingPoint < m_metadata->frames && timing().reaches(time, endingPoint)) {
        av_frame_unref(m_decodedAudio.get());
        return nullptr;
    }
    auto packet = std::make_unique<AudioPacket>(nullptr, AudioPacket::millisecondsOf(duration));
    if (!m_resampling) {
        // With an alignment of 1 the size has no padding: 1024 stereo samples of 16 bits take 4096
        // bytes. A size of 0 or an error leaves the packet without data.
        const int size = av_samples_get_buffer_size(nullptr, sound->ch_layout.nb_channels, sound->nb_samples,
                                                    AVSampleFormat(sound->format), 1);
        if (size > 0)
            packet->data = std::make_unique<QByteArray>(reinterpret_cast<const char*>(sound->data[0]), size);
    } else {
        // Channels and sample rate stay as decoded; only the sample format changes.
        const int converted = m_resampler.convert(sound, AV_SAMPLE_FMT_S16, sound->ch_layout.nb_channels,
                                                  sound->sample_rate, &m_resampledBuffer);
        if (converted < 0) {
            av_frame_unref(m_decodedAudio.get());
            return nullptr;
        }
        // QByteArray shares its bytes until one side is written to, so the packet keeps its sound
        // when the buffer is filled again.
        packet->data = std::make_unique<QByteArray>(m_resampledBuffer);
    }
    av_frame_unref(m_decodedAudio.get());
    return packet;
}

} // namespace Velora
