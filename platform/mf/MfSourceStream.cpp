/*
 * Turns the packets of one demuxed FFmpeg stream into media samples of the type the caller has
 * set. Packets wait in one queue; each is either wrapped unchanged or decoded and passed through
 * the deinterlacer and picture converter or the sound converter, and every path ends in
 * makeSample, which fills the queue of ready samples. setCurrentType chooses the path and opens
 * the decoder, and it needs initialize to have set the native type first. At the end of the file
 * finish drains the decoder and what follows it; after a seek reset empties both queues and makes
 * the decoder usable again.
 */
#include "platform/mf/MfSourceStream.h"

#include "libav/ConcealmentLog.h"
#include "libav/HundredNanoseconds.h"
#include "libav/StreamDecoder.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/Mf2DBuffer.h"
#include "platform/mf/MfFormatMapping.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace Velora {

namespace {

// The limit for either side of a picture. At four bytes a pixel, 16384 x 16384 takes 2^30 bytes,
// which a UINT32 sample size still holds.
constexpr UINT32 s_largestPicture = 16384;

} // namespace

// Advanced processing implies the plain kind, so it alone is enough for RGB output. The AVStream
// is only borrowed: its demuxer must outlive this object.
MfSourceStream::MfSourceStream(AVStream* stream, LONGLONG timeOffset, bool videoProcessing,
                               bool advancedVideoProcessing, int pictureThreads)
    : m_stream(stream), m_timeOffset(timeOffset),
      m_videoProcessing(videoProcessing || advancedVideoProcessing),
      m_advancedVideoProcessing(advancedVideoProcessing), m_pictureThreads(pictureThreads)
{
}

// The current type starts as a copy of the native one, which matches the initial compressed
// output: packets pass through undecoded until setCurrentType asks for more.
HRESULT MfSourceStream::initialize()
{
    m_majorType = MfFormatMapping::majorType(m_stream);
    HRESULT hr = MfFormatMapping::nativeType(m_stream, &m_nativeType);
    if (SUCCEEDED(hr))
        hr = copyNativeType(&m_currentType);
    // The average rate is preferred, and the demuxer's base rate is used where no average is
    // known.
    const AVRational rate =
        m_stream->avg_frame_rate.num > 0 ? m_stream->avg_frame_rate : m_stream->r_frame_rate;
    // The length given to pictures that carry none: 30000/1001 frames a second gives 333667 units.
    // With no usable rate it stays 0.
    if (rate.num > 0 && rate.den > 0)
        m_frameDuration = av_rescale(HundredNsPerSecond, rate.den, rate.num);
    return hr;
}

int MfSourceStream::index() const
{
    return m_stream->index;
}

void MfSourceStream::setSelected(bool selected)
{
    // A deselected stream keeps nothing, so selecting it again cannot hand out samples from the
    // old position.
    if (m_selected && !selected)
        reset();
    m_selected = selected;
}

// The caller receives a new object with the same attributes, so its changes do not reach the
// stream's own type.
HRESULT MfSourceStream::copyNativeType(IMFMediaType** type) const
{
    if (!type)
        return E_POINTER;
    HRESULT hr = MFCreateMediaType(type);
    if (SUCCEEDED(hr))
        hr = m_nativeType->CopyAllItems(*type);
    return hr;
}

HRESULT MfSourceStream::copyCurrentType(IMFMediaType** type) const
{
    if (!type)
        return E_POINTER;
    HRESULT hr = MFCreateMediaType(type);
    if (SUCCEEDED(hr))
        hr = m_currentType->CopyAllItems(*type);
    return hr;
}

// Works out the pixel format and size for a requested type without changing the stream, so a
// refused request leaves the present output alone.
HRESULT MfSourceStream::checkPicture(IMFMediaType* type, REFGUID subtype, AVPixelFormat* format,
                                     UINT32* width, UINT32* height) const
{
    // Both 32-bit RGB subtypes are stored as blue, green, red, alpha in memory, hence one pixel
    // format for the two. They need a colour conversion, so they are refused without video
    // processing.
    if (subtype == MFVideoFormat_YUY2)
        *format = AV_PIX_FMT_YUYV422;
    else if (subtype == MFVideoFormat_NV12)
        *format = AV_PIX_FMT_NV12;
    else if ((subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_ARGB32) && m_videoProcessing)
        *format = AV_PIX_FMT_BGRA;
    else
        return MF_E_INVALIDMEDIATYPE;
    UINT32 nativeWidth = 0;
    UINT32 nativeHeight = 0;
    MFGetAttributeSize(m_nativeType, MF_MT_FRAME_SIZE, &nativeWidth, &nativeHeight);
    // A type that names no frame size means the native size.
    if (FAILED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, width, height))) {
        *width = nativeWidth;
        *height = nativeHeight;
    }
    // Scaling needs advanced processing: without it a 1920x1080 stream refuses a request for
    // 1280x720.
    if ((*width != nativeWidth || *height != nativeHeight) && !m_advancedVideoProcessing)
        return MF_E_INVALIDMEDIATYPE;
    // This also catches a native type without a frame size, which leaves both sides at 0.
    if (*width == 0 || *height == 0 || *width > s_largestPicture || *height > s_largestPicture)
        return MF_E_INVALIDMEDIATYPE;
    return S_OK;
}

// Channels and rate missing from the request come from the native type. Missing bits do not: they
// become 32 for float and 16 for PCM, whatever the source holds.
HRESULT MfSourceStream::checkSound(IMFMediaType* type, REFGUID subtype, AVSampleFormat* format,
                                   UINT32* channels, UINT32* rate, UINT32* bits) const
{
    const bool floating = subtype == MFAudioFormat_Float;
    if (!floating && subtype != MFAudioFormat_PCM)
        return MF_E_INVALIDMEDIATYPE;
    *channels = MFGetAttributeUINT32(type, MF_MT_AUDIO_NUM_CHANNELS,
                                     MFGetAttributeUINT32(m_nativeType, MF_MT_AUDIO_NUM_CHANNELS, 0));
    *rate = MFGetAttributeUINT32(type, MF_MT_AUDIO_SAMPLES_PER_SECOND,
                                 MFGetAttributeUINT32(m_nativeType, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0));
    *bits = MFGetAttributeUINT32(type, MF_MT_AUDIO_BITS_PER_SAMPLE, floating ? 32 : 16);
    if (*channels == 0 || *channels > 8 || *rate == 0 || *rate > 384000)
        return MF_E_INVALIDMEDIATYPE;
    // Float is accepted at 32 bits only; the whole-byte PCM depths listed here are the ones the
    // format choice below can serve.
    if (floating ? *bits != 32 : (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
        return MF_E_INVALIDMEDIATYPE;
    if (floating)
        *format = AV_SAMPLE_FMT_FLT;
    else if (*bits == 8)
        *format = AV_SAMPLE_FMT_U8;
    else if (*bits == 16)
        *format = AV_SAMPLE_FMT_S16;
    else
        *format = AV_SAMPLE_FMT_S32; // 24-bit samples are packed from the top three bytes
    return S_OK;
}

// Builds the new type in a separate object. m_currentType and m_output are replaced only after
// every check and the opening of the decoder have succeeded.
HRESULT MfSourceStream::setCurrentType(IMFMediaType* type)
{
    if (!type)
        return E_POINTER;
    GUID major;
    GUID subtype;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != m_majorType ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)))
        return MF_E_INVALIDMEDIATYPE;

    GUID nativeSubtype = GUID_NULL;
    m_nativeType->GetGUID(MF_MT_SUBTYPE, &nativeSubtype);
    // PCM and float go through the decoder even when the file already holds that subtype, so that
    // a different channel count, rate or depth can be converted.
    const bool uncompressedAudio = subtype == MFAudioFormat_PCM || subtype == MFAudioFormat_Float;
    ComPtr<IMFMediaType> current;
    HRESULT hr = MFCreateMediaType(&current);
    if (FAILED(hr))
        return hr;
    // The caller's attributes are the starting point; completePictureType and completeSoundType
    // then overwrite those that follow from the chosen format.
    hr = type->CopyAllItems(current);
    Output output = Output::Compressed;
    if (SUCCEEDED(hr) && subtype == nativeSubtype && !uncompressedAudio) {
        // Compressed data cannot be altered here, so the native attributes replace all those the
        // caller gave.
        hr = m_nativeType->CopyAllItems(current);
    } else if (SUCCEEDED(hr) && major == MFMediaType_Video) {
        output = Output::Picture;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        UINT32 width = 0;
        UINT32 height = 0;
        hr = checkPicture(type, subtype, &format, &width, &height);
        if (SUCCEEDED(hr))
            hr = MfFormatMapping::decodable(m_stream->codecpar->codec_id) ? openDecoder()
                                                                          : MF_E_TOPO_CODEC_NOT_FOUND;
        if (SUCCEEDED(hr)) {
            m_pixelFormat = format;
            // The first field of these video subtype GUIDs is the FOURCC or D3DFORMAT code, the
            // form the stride calculation and the picture buffer take.
            m_fourcc = subtype.Data1;
            m_width = width;
            m_height = height;
            // The pictures are progressive, as their type says: woven fields are deinterlaced,
            // as the system's video processor does.
            m_deinterlacer = std::make_unique<Deinterlacer>(Deinterlacer::fieldOrderOf(m_stream));
            hr = completePictureType(current);
        }
    } else if (SUCCEEDED(hr) && major == MFMediaType_Audio) {
        output = Output::Sound;
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        UINT32 channels = 0;
        UINT32 rate = 0;
        UINT32 bits = 0;
        hr = checkSound(type, subtype, &format, &channels, &rate, &bits);
        if (SUCCEEDED(hr))
            hr = MfFormatMapping::decodable(m_stream->codecpar->codec_id) ? openDecoder()
                                                                          : MF_E_TOPO_CODEC_NOT_FOUND;
        if (SUCCEEDED(hr)) {
            m_sampleFormat = format;
            m_channels = channels;
            m_rate = rate;
            m_bits = bits;
            hr = completeSoundType(current);
        }
    } else if (SUCCEEDED(hr)) {
        hr = MF_E_INVALIDMEDIATYPE;
    }
    if (FAILED(hr))
        return hr;
    // Ready samples and converter contents are still in the old format, so they go before the new
    // type takes effect. Queued packets go with them.
    reset();
    m_currentType = std::move(current);
    m_output = output;
    // Compressed output never decodes, so the decoder and its threads need not stay alive.
    if (output == Output::Compressed)
        releaseDecoder();
    return S_OK;
}

// Fills in the attributes that follow from the chosen size and pixel format, which setCurrentType
// must have stored before the call.
HRESULT MfSourceStream::completePictureType(IMFMediaType* type)
{
    LONG stride = 0;
    HRESULT hr = MFGetStrideForBitmapInfoHeader(m_fourcc, m_width, &stride);
    // NV12 has a half-height chroma plane below the luma, rounded up for odd heights: 1080 lines
    // become 1620, and 1081 become 1622.
    const UINT32 lines = m_fourcc == MFVideoFormat_NV12.Data1 ? m_height + (m_height + 1) / 2 : m_height;
    UINT32 rateNumerator = 0;
    UINT32 rateDenominator = 0;
    // If the native rate is unknown, a rate the caller put in the type is left as it is.
    const bool rateKnown =
        SUCCEEDED(MFGetAttributeRatio(m_nativeType, MF_MT_FRAME_RATE, &rateNumerator, &rateDenominator));
    // RGB output is described as full range. YUV output keeps the native range, taken as 16 to 235
    // where the native type does not say.
    const UINT32 range =
        m_pixelFormat == AV_PIX_FMT_BGRA
            ? UINT32(MFNominalRange_0_255)
            : MFGetAttributeUINT32(m_nativeType, MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235);
    if (SUCCEEDED(hr))
        hr = MFSetAttributeSize(type, MF_MT_FRAME_SIZE, m_width, m_height);
    if (SUCCEEDED(hr) && rateKnown)
        hr = MFSetAttributeRatio(type, MF_MT_FRAME_RATE, rateNumerator, rateDenominator);
    // Pictures of the native size keep its pixels' shape; scaled ones are square.
    UINT32 nativeWidth = 0;
    UINT32 nativeHeight = 0;
    UINT32 aspectNumerator = 1;
    UINT32 aspectDenominator = 1;
    MFGetAttributeSize(m_nativeType, MF_MT_FRAME_SIZE, &nativeWidth, &nativeHeight);
    if (nativeWidth != m_width || nativeHeight != m_height ||
        FAILED(MFGetAttributeRatio(m_nativeType, MF_MT_PIXEL_ASPECT_RATIO, &aspectNumerator,
                                   &aspectDenominator)))
        aspectNumerator = aspectDenominator = 1;
    if (SUCCEEDED(hr))
        hr = MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, aspectNumerator, aspectDenominator);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, range);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(stride));
    // For NV12 with a stride of 1920 and 1080 picture lines this is 1920 * 1620 = 3110400 bytes.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_SAMPLE_SIZE, UINT32(stride) * lines);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, 1);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    return hr;
}

HRESULT MfSourceStream::completeSoundType(IMFMediaType* type)
{
    return MfFormatMapping::describePcm(type, m_channels, m_rate, m_bits);
}

// Opens the decoder once and keeps it across changes between decoded types, since it depends on
// the stream and not on the output. Each failure after allocation releases everything, so a
// non-null m_decoder means an opened one.
HRESULT MfSourceStream::openDecoder()
{
    if (m_decoder)
        return S_OK;
    const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!codec)
        return MF_E_TOPO_CODEC_NOT_FOUND;
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    if (!m_decoder || !m_frame) {
        releaseDecoder();
        return E_OUTOFMEMORY;
    }
    if (avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar) < 0) {
        releaseDecoder();
        return MF_E_INVALIDMEDIATYPE;
    }
    // The decoder's settings, the thread count among them, must be in place before avcodec_open2.
    m_decoder->pkt_timebase = m_stream->time_base;
    // Pictures decode on several threads, as the system's decoders do.
    if (m_majorType == MFMediaType_Video)
        m_decoder->thread_count = m_pictureThreads;
    ConcealmentLog::watch(m_decoder.get());
    if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0) {
        releaseDecoder();
        return MF_E_TOPO_CODEC_NOT_FOUND;
    }
    return S_OK;
}

void MfSourceStream::releaseDecoder()
{
    m_deinterlacer.reset();
    m_decoder.reset();
    m_frame.reset();
    m_pictures.reset();
    m_sounds.reset();
}

void MfSourceStream::queuePacket(PacketHandle packet)
{
    m_packets.push_back(std::move(packet));
}

// The queue must not be empty. If the wanted stamp is missing the other one stands in, and with
// neither toTime gives the expected time of the next sample.
LONGLONG MfSourceStream::queuedPacketTime(bool presentation) const
{
    const AVPacket* packet = m_packets.front().get();
    const int64_t first = presentation ? packet->pts : packet->dts;
    return toTime(first != AV_NOPTS_VALUE ? first : (presentation ? packet->dts : packet->pts));
}

// With a time base of 1/48000 and no offset, take a first packet at 1024 lasting 1024. It ends at
// 42.7 ms, so for a time of 30 ms the answer is true with stamp 1023, just before that packet.
bool MfSourceStream::needsPacketBefore(LONGLONG time, int64_t* timestamp) const
{
    if (m_output != Output::Sound || m_packets.empty())
        return false;
    const AVPacket* packet = m_packets.front().get();
    const int64_t first = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // A packet that ends by the wanted time already serves as the earlier one, so no further seek
    // is needed.
    if (first == AV_NOPTS_VALUE || toTime(first) + toDuration(packet->duration) <= time)
        return false;
    // The first index entry marks the stream's first packet; without an index the declared start
    // time is used. If neither is known, or the queued packet is that first one, there is nothing
    // earlier to ask for.
    const AVIndexEntry* entry = avformat_index_get_entry(m_stream, 0);
    const int64_t start = entry ? entry->timestamp : m_stream->start_time;
    if (start == AV_NOPTS_VALUE || first <= start)
        return false;
    *timestamp = first - 1;
    return true;
}

// The key packet itself stays queued. False means the queue ran empty and more packets must be
// read before trying again.
bool MfSourceStream::discardUntilKeyPacket()
{
    while (!m_packets.empty() && !(m_packets.front()->flags & AV_PKT_FLAG_KEY))
        m_packets.pop_front();
    return !m_packets.empty();
}

// The queue must not be empty. The packet leaves it before decoding, so one that fails is not
// tried again.
HRESULT MfSourceStream::processQueuedPacket()
{
    const PacketHandle packet = std::move(m_packets.front());
    m_packets.pop_front();
    return m_output == Output::Compressed ? emitCompressed(packet.get()) : decode(packet.get());
}

// Drains in the order of the data: the decoder first, as its last frames still feed the stage
// after it, then the sound converter or the deinterlacer. The stream counts as finished even on
// failure, so a second call does nothing until reset.
HRESULT MfSourceStream::finish()
{
    HRESULT hr = S_OK;
    if (!m_finished && m_output != Output::Compressed && m_decoder) {
        hr = decode(nullptr);
        if (m_output == Output::Sound && SUCCEEDED(hr))
            hr = emitSound(nullptr);
        else if (m_output == Output::Picture && SUCCEEDED(hr))
            hr = deliverPictures(nullptr);
    }
    m_finished = true;
    return hr;
}

UINT32 MfSourceStream::concealed() const
{
    return UINT32(m_concealed);
}

LONGLONG MfSourceStream::readySampleTime() const
{
    LONGLONG time = 0;
    m_ready.front()->GetSampleTime(&time);
    return time;
}

IMFSample* MfSourceStream::takeReadySample()
{
    // Detach hands this queue's reference to the caller, who must release it. The queue must not
    // be empty.
    IMFSample* sample = m_ready.front().Detach();
    m_ready.pop_front();
    return sample;
}

// Selection, media types and the open decoder survive; only data tied to the old position goes.
void MfSourceStream::reset()
{
    m_packets.clear();
    m_ready.clear();
    if (m_decoder) {
        // The flush also ends the draining state that finish leaves behind; without it the decoder
        // would accept no more packets.
        avcodec_flush_buffers(m_decoder.get());
        // What was concealed before the seek is not the new position's.
        ConcealmentLog::take(m_decoder.get());
    }
    if (m_deinterlacer)
        m_deinterlacer->reset();
    m_sounds.reset();
    m_concealed = 0;
    // This forgets the limit set by dropSoundBefore, so that call has to come after the reset.
    m_dropSoundBefore = LLONG_MIN;
    m_finished = false;
    m_endReported = false;
}

// A null packet drains the decoder. The result reports only failures in delivering frames; refused
// packets are counted in m_concealed.
HRESULT MfSourceStream::decode(const AVPacket* packet)
{
    if (!m_decoder)
        return MF_E_NOT_INITIALIZED;
    // A packet the decoder refuses is skipped, as the system's decoders conceal damaged data.
    HRESULT hr = S_OK;
    // Returning false from the callback stops the decoding at the first frame that cannot be
    // delivered, and hr carries the reason out.
    StreamDecoder::decode(m_decoder.get(), packet, m_frame.get(), &m_concealed, [&](AVFrame* frame) {
        hr = m_output == Output::Picture ? deliverPictures(frame) : emitSound(frame);
        return SUCCEEDED(hr);
    });
    return hr;
}

HRESULT MfSourceStream::deliverPictures(AVFrame* frame)
{
    // A picture the deinterlacer does not accept is handed out as decoded rather than lost; at the
    // end there is then nothing to add.
    if (m_deinterlacer->push(frame) < 0)
        return frame ? emitPicture(frame) : S_OK;
    // The pushed picture's reference has gone to the deinterlacer: the frame takes what it gives.
    AVFrame* ready = frame ? frame : m_frame.get();
    HRESULT hr = S_OK;
    // One push may yield no picture or several, so it is pulled until it has no more. The same
    // frame receives each, hence the unref between them.
    while (SUCCEEDED(hr) && m_deinterlacer->pull(ready) == 0) {
        hr = emitPicture(ready);
        av_frame_unref(ready);
    }
    return hr;
}

// Stamp 90000 in a 1/90000 time base is 10000000 units; with an offset of 400000 the result is
// 9600000. A missing stamp continues where the last sample ended.
LONGLONG MfSourceStream::toTime(int64_t timestamp) const
{
    if (timestamp == AV_NOPTS_VALUE)
        return m_nextTime;
    // A hostile stamp's time stays within what the reader's arithmetic can hold.
    return boundedHundredNs(double(av_rescale_q(timestamp, m_stream->time_base, HundredNsTimeBase)) -
                            double(m_timeOffset));
}

// In a 1/90000 time base 3003 becomes 333667 units. A zero or negative length falls back to one
// frame at the stream's rate.
LONGLONG MfSourceStream::toDuration(int64_t duration) const
{
    return duration > 0
               ? boundedHundredNs(double(av_rescale_q(duration, m_stream->time_base, HundredNsTimeBase)))
               : m_frameDuration;
}

// The common end of all output paths. A sample joins the ready queue only when complete, so a
// failure leaves both the queue and m_nextTime unchanged.
HRESULT MfSourceStream::makeSample(ComPtr<IMFMediaBuffer> buffer, LONGLONG time, LONGLONG duration,
                                   bool cleanPoint)
{
    ComPtr<IMFSample> sample;
    HRESULT hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer);
    if (SUCCEEDED(hr))
        hr = sample->SetSampleTime(time);
    if (SUCCEEDED(hr))
        hr = sample->SetSampleDuration(duration);
    if (SUCCEEDED(hr) && cleanPoint)
        hr = sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
    if (FAILED(hr))
        return hr;
    m_ready.push_back(std::move(sample));
    // The end of this sample is the time given to following data that has no stamp.
    m_nextTime = time + duration;
    return S_OK;
}

// One packet becomes one sample with its bytes unchanged, marked as a clean point when the demuxer
// flagged it as a key packet.
HRESULT MfSourceStream::emitCompressed(const AVPacket* packet)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(DWORD(packet->size), &buffer);
    BYTE* bytes = nullptr;
    if (SUCCEEDED(hr))
        hr = buffer->Lock(&bytes, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        std::memcpy(bytes, packet->data, size_t(packet->size));
        buffer->Unlock();
        // A new memory buffer has a current length of 0, so without this the sample would appear
        // empty.
        hr = buffer->SetCurrentLength(DWORD(packet->size));
    }
    if (FAILED(hr))
        return hr;
    const int64_t timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return makeSample(std::move(buffer), toTime(timestamp), toDuration(packet->duration),
                      packet->flags & AV_PKT_FLAG_KEY);
}

HRESULT MfSourceStream::emitPicture(const AVFrame* frame)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = Mf2DBuffer::create(m_width, m_height, m_fourcc, false, &buffer);
    if (FAILED(hr))
        return hr;
    BYTE* bytes = nullptr;
    LONG pitch = 0;
    ComPtr<IMF2DBuffer> picture;
    bool converted = false;
    hr = buffer->QueryInterface(IID_PPV_ARGS(&picture));
    if (SUCCEEDED(hr))
        hr = picture->Lock2D(&bytes, &pitch);
    if (SUCCEEDED(hr)) {
        // The second plane matters only for NV12, whose chroma follows the luma lines at the same
        // pitch: with a pitch of 1920 and 1080 lines it starts at byte 2073600.
        uint8_t* const planes[4] = {bytes, bytes + ptrdiff_t(pitch) * m_height, nullptr, nullptr};
        const int lineSizes[4] = {int(pitch), int(pitch), 0, 0};
        converted = m_pictures.convert(frame, m_pixelFormat, int(m_width), int(m_height), planes, lineSizes);
        picture->Unlock2D();
    }
    picture.Reset();
    // A picture the scaler cannot take is dropped.
    if (FAILED(hr) || !converted)
        return converted ? hr : S_OK;
    return makeSample(std::move(buffer), toTime(frame->best_effort_timestamp),
                      toDuration(frame->pkt_duration), frame->key_frame);
}

// Converts one frame, or at the end what the converter still holds, into at most one sample. The
// number of samples out may differ from the number in.
HRESULT MfSourceStream::emitSound(const AVFrame* frame)
{
    // Samples the converter still holds from earlier frames come first.
    LONGLONG time = m_nextTime;
    // The output begins with sound held back from before this frame, so it starts earlier than the
    // frame: with 10 ms held, a frame at 1000000 gives 900000. The delay must be read before
    // convert changes it.
    if (frame && frame->best_effort_timestamp != AV_NOPTS_VALUE)
        time = toTime(frame->best_effort_timestamp) - m_sounds.delay(HundredNsPerSecond);
    const int samples = m_sounds.convert(frame, m_sampleFormat, int(m_channels), int(m_rate), &m_sound);
    if (samples <= 0)
        return S_OK; // nothing yet, or sound the converter cannot take
    // Counted at the output rate: 1024 samples at 48000 Hz last 213333 units.
    const LONGLONG duration = av_rescale(samples, HundredNsPerSecond, m_rate);
    // Only blocks that end by the limit are dropped; one that crosses it is handed out whole. The
    // expected time still advances, so later sound without a stamp stays in place.
    if (time + duration <= m_dropSoundBefore) {
        m_nextTime = time + duration;
        return S_OK;
    }
    // The first block kept lifts the limit, so later ones are not dropped even if their stamps
    // step back.
    m_dropSoundBefore = LLONG_MIN;
    // The bytes of one sample across all channels: 24-bit stereo takes 6, so 1024 samples need
    // 6144 bytes.
    const UINT32 block = m_bits / 8 * m_channels;
    const DWORD length = DWORD(samples) * block;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(length, &buffer);
    BYTE* bytes = nullptr;
    if (SUCCEEDED(hr))
        hr = buffer->Lock(&bytes, nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        const auto* converted = reinterpret_cast<const uint8_t*>(m_sound.constData());
        if (m_bits == 24) {
            // The top three bytes of each little-endian 32-bit sample.
            const size_t values = size_t(samples) * m_channels;
            // The value 0x12345678 lies in memory as 78 56 34 12; skipping the lowest byte leaves
            // 56 34 12, which is 0x123456 in 24 bits.
            for (size_t i = 0; i < values; ++i)
                std::memcpy(bytes + i * 3, converted + i * 4 + 1, 3);
        } else {
            std::memcpy(bytes, converted, length);
        }
        buffer->Unlock();
        hr = buffer->SetCurrentLength(length);
    }
    if (FAILED(hr))
        return hr;
    return makeSample(std::move(buffer), time, duration, true);
}

} // namespace Velora
