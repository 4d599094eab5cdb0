/*
 * Reads a local media file through FFmpeg and serves it by the Media Foundation source reader
 * interface. Opening makes one MfSourceStream for each stream of the container. A read then pulls:
 * a ready sample is handed out, else a queued packet is processed, else readPacket takes the next
 * packet from the demuxer and queues it with its stream. Seeking resets the streams and looks for
 * a key frame at or before the wanted time. The calls that touch the streams hold m_mutex, and
 * helpers such as stream, seek and readPacket rely on it.
 */
#include "platform/mf/MfSourceReader.h"

#include "libav/HundredNanoseconds.h"
#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"
#include "libav/VideoStreamLength.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MfFormatMapping.h"
#include "platform/mf/MfSourceStream.h"

#include <QMutexLocker>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cmath>

namespace Velora {

namespace {

// A seek is taken as landing on the wanted key frame this close after the wanted time.
constexpr LONGLONG s_seekTolerance = 10000;
// How many times seekVideo aims at a time near the wanted one before it goes to the start of the
// file.
constexpr int s_seekAttempts = 8;

// Turns FFmpeg's error from opening a file into an HRESULT. Errors without a case of their own
// mean that the content is not a format that can be read.
HRESULT openFailure(int error)
{
    if (error == AVERROR(ENOENT))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (error == AVERROR(EINVAL) || error == AVERROR(EACCES) || error == AVERROR(EPERM))
        return E_ACCESSDENIED;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
}

} // namespace

HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader)
{
    if (!url || !reader)
        return E_POINTER;
    *reader = nullptr;
    const QString path = QString::fromWCharArray(url);
    const QString scheme = QUrl(path).scheme();
    // A one-letter scheme is a drive letter; only local files are read.
    if (scheme.size() > 1 && scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return MF_E_UNSUPPORTED_SCHEME;
    // A path without any scheme gets here too, and a file URL is passed on whole, with its scheme.
    return MfSourceReader::create(path, attributes, reader);
}

HRESULT MfSourceReader::create(const QString& path, IMFAttributes* attributes, IMFSourceReader** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<MfSourceReader> reader(new (std::nothrow) MfSourceReader);
    if (!reader)
        return E_OUTOFMEMORY;
    // Until Detach, the ComPtr holds the reader's first reference, so a reader that fails to open
    // is destroyed here and the caller's pointer stays null.
    const HRESULT hr = reader->open(path, attributes);
    if (FAILED(hr))
        return hr;
    *out = reader.Detach();
    return S_OK;
}

MfSourceReader::~MfSourceReader() = default;

HRESULT MfSourceReader::open(const QString& path, IMFAttributes* attributes)
{
    const bool processing =
        MFGetAttributeUINT32(attributes, MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, 0) != 0;
    const bool advanced =
        MFGetAttributeUINT32(attributes, MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, 0) != 0;
    const int pictureThreads = int(MFGetAttributeUINT32(attributes, CODECAPI_AVDecNumWorkerThreads,
                                                        UINT32(StreamDecoder::pictureThreads())));
    AVFormatContext* format = nullptr;
    const int opened = LocalMediaInput::open(path, &format);
    m_format.reset(format);
    if (opened < 0)
        return openFailure(opened);
    // The result is not checked: if probing fails, opening goes on with what is known of the
    // streams by then.
    avformat_find_stream_info(m_format.get(), nullptr);
    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return E_OUTOFMEMORY;

    // The offset is the file's own time that the reader counts as 0. The container's start serves
    // first, and stays if no video stream gives a start.
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_timeOffset =
            boundedHundredNs(double(av_rescale_q(m_format->start_time, AV_TIME_BASE_Q, HundredNsTimeBase)));
    // The first video stream with a start time overrides the container's start. With a container
    // starting at 1.40 s and video at 1.48 s, the offset is 14,800,000, and time 0 is the start of
    // the video.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (MfFormatMapping::majorType(stream) == MFMediaType_Video && stream->start_time != AV_NOPTS_VALUE) {
            m_timeOffset = boundedHundredNs(
                double(av_rescale_q(stream->start_time, stream->time_base, HundredNsTimeBase)));
            break;
        }
    }

    bool videoSelected = false;
    bool audioSelected = false;
    // Streams of every kind get an entry, data and attachments included, so that a position in
    // m_streams equals FFmpeg's stream index. readPacket and streamAttribute depend on this.
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        auto stream = std::make_unique<MfSourceStream>(m_format->streams[i], m_timeOffset, processing,
                                                       advanced, pictureThreads);
        const HRESULT hr = stream->initialize();
        if (FAILED(hr))
            return hr;
        // As the system's reader, the first video and the first audio stream start selected.
        if (stream->majorType() == MFMediaType_Video && !videoSelected)
            stream->setSelected(videoSelected = true);
        else if (stream->majorType() == MFMediaType_Audio && !audioSelected)
            stream->setSelected(audioSelected = true);
        m_streams.push_back(std::move(stream));
    }
    // A file with neither video nor audio is refused, even if it has other streams.
    return videoSelected || audioSelected ? S_OK : MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
}

// Finds a stream by index or by the selectors for the first video or audio stream, whether
// selected or not. Any other value past the end gives null, so callers must handle the selectors
// for all streams, any stream and the media source before they ask here.
MfSourceStream* MfSourceReader::stream(DWORD selector) const
{
    if (selector == MF_SOURCE_READER_FIRST_VIDEO_STREAM || selector == MF_SOURCE_READER_FIRST_AUDIO_STREAM) {
        const GUID& wanted =
            selector == MF_SOURCE_READER_FIRST_VIDEO_STREAM ? MFMediaType_Video : MFMediaType_Audio;
        for (const auto& stream : m_streams) {
            if (stream->majorType() == wanted)
                return stream.get();
        }
        return nullptr;
    }
    return selector < m_streams.size() ? m_streams[selector].get() : nullptr;
}

HRESULT MfSourceReader::GetStreamSelection(DWORD streamIndex, BOOL* selected)
{
    if (!selected)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    const MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    *selected = found->isSelected();
    return S_OK;
}

// A stream selected in the middle of reading gets only the packets read from then on, since
// readPacket drops those of unselected streams.
HRESULT MfSourceReader::SetStreamSelection(DWORD streamIndex, BOOL selected)
{
    QMutexLocker lock(&m_mutex);
    if (streamIndex == MF_SOURCE_READER_ALL_STREAMS) {
        for (const auto& each : m_streams)
            each->setSelected(selected);
        return S_OK;
    }
    MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    found->setSelected(selected);
    return S_OK;
}

HRESULT MfSourceReader::copyType(DWORD streamIndex, bool native, IMFMediaType** mediaType) const
{
    if (!mediaType)
        return E_POINTER;
    *mediaType = nullptr;
    QMutexLocker lock(&m_mutex);
    const MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    return native ? found->copyNativeType(mediaType) : found->copyCurrentType(mediaType);
}

HRESULT MfSourceReader::GetNativeMediaType(DWORD streamIndex, DWORD mediaTypeIndex, IMFMediaType** mediaType)
{
    // Each stream offers one native type, at index 0. A higher index ends the caller's enumeration
    // with MF_E_NO_MORE_TYPES, unless the stream itself does not exist. A null mediaType falls
    // through to copyType, which answers E_POINTER.
    if (mediaTypeIndex != 0 && mediaType) {
        *mediaType = nullptr;
        QMutexLocker lock(&m_mutex);
        return stream(streamIndex) ? MF_E_NO_MORE_TYPES : MF_E_INVALIDSTREAMNUMBER;
    }
    return copyType(streamIndex, true, mediaType);
}

HRESULT MfSourceReader::GetCurrentMediaType(DWORD streamIndex, IMFMediaType** mediaType)
{
    return copyType(streamIndex, false, mediaType);
}

HRESULT MfSourceReader::SetCurrentMediaType(DWORD streamIndex, DWORD*, IMFMediaType* mediaType)
{
    QMutexLocker lock(&m_mutex);
    MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    return found->setCurrentType(mediaType);
}

HRESULT MfSourceReader::SetCurrentPosition(REFGUID timeFormat, REFPROPVARIANT position)
{
    // GUID_NULL stands for time in units of 100 ns, the one format accepted, and it comes as a
    // VT_I8.
    if (timeFormat != GUID_NULL)
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    if (position.vt != VT_I8)
        return MF_E_INVALIDTYPE;
    QMutexLocker lock(&m_mutex);
    return seek(position.hVal.QuadPart);
}

// Sends the demuxer to a reader time, at or before it where the format allows. The offset is added
// back and the sum turned into microseconds: 20,000,000 with an offset of 14,800,000 becomes
// 3,480,000. Where the ranged seek fails, the older backward seek is tried.
bool MfSourceReader::seekDemuxer(LONGLONG time)
{
    const int64_t target = av_rescale_q(time + m_timeOffset, HundredNsTimeBase, AV_TIME_BASE_Q);
    if (avformat_seek_file(m_format.get(), -1, INT64_MIN, target, target, 0) >= 0)
        return true;
    return av_seek_frame(m_format.get(), -1, target, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Unlike stream with the first video selector, this passes over unselected streams: their packets
// are dropped, so waiting for their key frame would read the file to its end.
MfSourceStream* MfSourceReader::firstVideoToDecode() const
{
    for (const auto& each : m_streams) {
        if (each->isSelected() && each->majorType() == MFMediaType_Video)
            return each.get();
    }
    return nullptr;
}

// Seeks by the video first, then checks whether the sound needs an earlier start. At most one
// stream causes the second seek, and if that one does not succeed the first is simply repeated.
// Negative times count as 0.
HRESULT MfSourceReader::seek(LONGLONG time)
{
    time = qMax<LONGLONG>(time, 0);
    const HRESULT hr = seekVideo(time, time);
    if (FAILED(hr))
        return hr;
    // A sound decoder with overlapping frames (AAC) decodes its first packet after a seek half
    // faded: where that packet reaches past the time, seek again by the sound to the packet
    // before it, and drop what that one decodes to.
    for (const auto& each : m_streams) {
        if (!each->isSelected())
            continue;
        // Reads on until the stream has a packet to judge by, or the file ends. Packets of other
        // selected streams met on the way are queued and not lost.
        while (!each->hasQueuedPacket() && readPacket()) {
        }
        int64_t before = 0;
        if (!each->needsPacketBefore(time, &before))
            continue;
        // Taken before the second seek, which resets the streams and with them the packet this
        // time comes from.
        const LONGLONG firstKept = each->queuedPacketTime(true);
        if (seekVideo(time, firstKept, DWORD(each->index()), before) != S_OK)
            return seekVideo(time, time);
        // The earlier packet serves only to prepare the decoder; the sound kept begins where it
        // would have after the first seek.
        each->dropSoundBefore(firstKept);
        return S_OK;
    }
    return S_OK;
}

// Positions the demuxer and leaves the video at a key packet. The time is what a landing is judged
// by, while target is where the demuxer is sent and moves back with each attempt. With a sound
// stream given, its timestamp, in that stream's time base, is used in place of target. S_FALSE
// means that the seek by sound landed where the video would start too late.
HRESULT MfSourceReader::seekVideo(LONGLONG time, LONGLONG target, DWORD soundIndex, int64_t soundTimestamp)
{
    MfSourceStream* video = firstVideoToDecode();
    const bool bySound = soundIndex != DWORD(-1);
    LONGLONG stepBack = 5000000;
    bool fromFirstByte = false;
    for (int attempt = 0;; ++attempt) {
        // Packets and samples from the old position must not mix with the new ones. The end mark
        // has to go too, or readPacket would refuse to read after a seek from the end of the file.
        for (const auto& each : m_streams)
            each->reset();
        m_demuxerAtEnd = false;
        bool sought = false;
        if (fromFirstByte)
            sought = av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
        else if (bySound)
            sought =
                av_seek_frame(m_format.get(), int(soundIndex), soundTimestamp, AVSEEK_FLAG_BACKWARD) >= 0;
        else
            sought = seekDemuxer(target);
        if (!sought)
            return MF_E_INVALIDREQUEST;
        // Without selected video there is no key frame to look for, and from the first byte there
        // is nothing earlier to step back to.
        if (!video || fromFirstByte)
            return S_OK;
        // Some demuxers (MPEG-TS) land between key frames or after the time: look for the key
        // frame the decoder will start from and step back until it is not later than wanted.
        bool found = false;
        while (!(found = video->discardUntilKeyPacket()) && readPacket()) {
        }
        // The tolerance of 10,000 is 1 ms, so a key frame that rounding between time bases puts
        // just after the time still counts. For a time of 10,000,000, one at 10,000,004 is taken
        // and one at 10,400,000 is not.
        if (found && video->queuedPacketTime(true) <= time + s_seekTolerance)
            return S_OK;
        // A seek by the sound is taken only as it lands.
        if (bySound)
            return S_FALSE;
        // Even time 0 gave no key frame early enough. The last resort is the first byte of the
        // file; formats that cannot seek by bytes keep the position they have.
        if (target == 0) {
            if (m_format->iformat->flags & AVFMT_NO_BYTE_SEEK)
                return S_OK;
            fromFirstByte = true;
            continue;
        }
        // The steps are counted from the wanted time and double: 0.5 s, 1 s, 2 s and so on up to
        // 32 s before it, never below 0. After the eighth failed attempt the target is 0. For a
        // time of 3 s the targets are 3, 2.5, 2, 1 and then 0.
        target = attempt + 1 < s_seekAttempts ? qMax<LONGLONG>(0, time - stepBack) : 0;
        stepBack *= 2;
    }
}

// Takes one packet from the demuxer and queues it with its stream. True means that a packet was
// read, not that it was kept, so callers loop and look at their stream again. Once the end is met,
// it stays so until the next seek.
bool MfSourceReader::readPacket()
{
    if (m_demuxerAtEnd)
        return false;
    if (av_read_frame(m_format.get(), m_packet.get()) < 0) {
        // Damaged or truncated data ends the file as its end does.
        m_demuxerAtEnd = true;
        return false;
    }
    MfSourceStream* target = stream(DWORD(m_packet->stream_index));
    if (target && target->isSelected()) {
        PacketHandle packet(av_packet_alloc());
        if (packet) {
            // The move empties m_packet, which is used again for each read; the unref below then
            // matters for packets that nobody took.
            av_packet_move_ref(packet.get(), m_packet.get());
            target->queuePacket(std::move(packet));
        }
    }
    av_packet_unref(m_packet.get());
    return true;
}

// Reads the next sample of one stream, or of whichever selected stream comes first. The end of a
// stream is no failure: it returns S_OK with a null sample and the end flag, so callers must look
// at both.
HRESULT MfSourceReader::ReadSample(DWORD streamIndex, DWORD, DWORD* actualStreamIndex, DWORD* streamFlags,
                                   LONGLONG* timestamp, IMFSample** sample)
{
    if (!sample || !streamFlags)
        return E_POINTER;
    *sample = nullptr;
    *streamFlags = 0;
    if (timestamp)
        *timestamp = 0;
    if (actualStreamIndex)
        *actualStreamIndex = streamIndex;
    QMutexLocker lock(&m_mutex);
    if (streamIndex == MF_SOURCE_READER_ANY_STREAM) {
        DWORD actual = 0;
        const HRESULT hr = readAnyStream(&actual, streamFlags, timestamp, sample);
        if (actualStreamIndex)
            *actualStreamIndex = actual;
        return hr;
    }
    MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    if (!found->isSelected())
        return MF_E_INVALIDREQUEST;
    // Replaces a selector, such as the one for the first video stream, with the real index.
    if (actualStreamIndex)
        *actualStreamIndex = DWORD(found->index());
    return readStream(found, streamFlags, timestamp, sample);
}

// Drives one stream until it has a sample or is at its end. Decoding may need several packets for
// one sample, hence the loop. The stream's finish is called only when its queue is empty and the
// demuxer has no more.
HRESULT MfSourceReader::readStream(MfSourceStream* wanted, DWORD* flags, LONGLONG* timestamp,
                                   IMFSample** sample)
{
    for (;;) {
        if (wanted->hasReadySample()) {
            if (timestamp)
                *timestamp = wanted->readySampleTime();
            *sample = wanted->takeReadySample();
            return S_OK;
        }
        if (wanted->isAtEnd()) {
            *flags |= MF_SOURCE_READERF_ENDOFSTREAM;
            return S_OK;
        }
        HRESULT hr = S_OK;
        if (wanted->hasQueuedPacket())
            hr = wanted->processQueuedPacket();
        else if (!readPacket())
            hr = wanted->finish();
        if (FAILED(hr))
            return hr;
    }
}

// Serves the selected streams together in the order of their times. The demuxer is read only when
// none of them has a ready sample or a queued packet, which keeps the queues short.
HRESULT MfSourceReader::readAnyStream(DWORD* actual, DWORD* flags, LONGLONG* timestamp, IMFSample** sample)
{
    std::vector<MfSourceStream*> selected;
    for (const auto& each : m_streams) {
        if (each->isSelected())
            selected.push_back(each.get());
    }
    if (selected.empty())
        return MF_E_INVALIDREQUEST;
    for (;;) {
        MfSourceStream* earliest = nullptr;
        // The earliest ready sample goes first: sound at 213,333 before a picture at 400,000. At
        // equal times the stream with the lower index wins.
        for (MfSourceStream* each : selected) {
            if (each->hasReadySample() &&
                (!earliest || each->readySampleTime() < earliest->readySampleTime()))
                earliest = each;
        }
        if (earliest) {
            *actual = DWORD(earliest->index());
            return readStream(earliest, flags, timestamp, sample);
        }
        MfSourceStream* next = nullptr;
        for (MfSourceStream* each : selected) {
            if (each->hasQueuedPacket() && (!next || each->queuedPacketTime() < next->queuedPacketTime()))
                next = each;
        }
        if (next) {
            const HRESULT hr = next->processQueuedPacket();
            if (FAILED(hr))
                return hr;
            continue;
        }
        bool open = false;
        for (MfSourceStream* each : selected) {
            if (each->isAtEnd() && !each->endReported()) {
                // Each stream's end is reported once; then the others go on.
                each->setEndReported();
                *actual = DWORD(each->index());
                *flags |= MF_SOURCE_READERF_ENDOFSTREAM;
                return S_OK;
            }
            open = open || !each->isAtEnd();
        }
        // All ends have been reported by now, so each further call repeats the end with the first
        // selected stream's index.
        if (!open) {
            *actual = DWORD(selected.front()->index());
            *flags |= MF_SOURCE_READERF_ENDOFSTREAM;
            return S_OK;
        }
        if (!readPacket()) {
            // The end of the file concerns all the selected streams at once. The next round hands
            // out what finishing them made ready, or reports their ends.
            for (MfSourceStream* each : selected) {
                const HRESULT hr = each->finish();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
}

// Resets the streams without moving the demuxer: reading goes on from where it stands, and a file
// already read to its end stays there until a seek.
HRESULT MfSourceReader::Flush(DWORD streamIndex)
{
    QMutexLocker lock(&m_mutex);
    if (streamIndex == MF_SOURCE_READER_ALL_STREAMS) {
        for (const auto& each : m_streams)
            each->reset();
        return S_OK;
    }
    MfSourceStream* found = stream(streamIndex);
    if (!found)
        return MF_E_INVALIDSTREAMNUMBER;
    found->reset();
    return S_OK;
}

HRESULT MfSourceReader::GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID* object)
{
    if (object)
        *object = nullptr;
    return MF_E_UNSUPPORTED_SERVICE;
}

// Answers the attributes of a single stream. The frame count and whether it is an estimate exist
// for video only, and a count of 0 is treated as unknown and reported as not found.
HRESULT MfSourceReader::streamAttribute(const MfSourceStream* stream, REFGUID attribute,
                                        PROPVARIANT* value) const
{
    const AVStream* source = m_format->streams[stream->index()];
    const bool video = stream->majorType() == MFMediaType_Video;
    const VideoStreamLength length = VideoStreamLength::of(m_format.get(), source);
    if (attribute == VL_SD_STREAM_DURATION) {
        if (length.seconds <= 0)
            return MF_E_ATTRIBUTENOTFOUND;
        value->vt = VT_UI8;
        // Seconds become units of 100 ns, rounded to the nearest: 2.5 s gives 25,000,000.
        value->uhVal.QuadPart = ULONGLONG(std::llround(length.seconds * HundredNsPerSecond));
        return S_OK;
    }
    if (video && attribute == VL_SD_FRAME_COUNT && length.frames > 0) {
        value->vt = VT_UI8;
        value->uhVal.QuadPart = length.frames;
        return S_OK;
    }
    if (video && attribute == VL_SD_FRAME_COUNT_ESTIMATED && length.frames > 0) {
        value->vt = VT_UI4;
        value->ulVal = length.estimated ? 1 : 0;
        return S_OK;
    }
    if (attribute == VL_SD_CONCEALED) {
        value->vt = VT_UI4;
        value->ulVal = stream->concealed();
        return S_OK;
    }
    return MF_E_ATTRIBUTENOTFOUND;
}

HRESULT MfSourceReader::GetPresentationAttribute(DWORD streamIndex, REFGUID attribute, PROPVARIANT* value)
{
    if (!value)
        return E_POINTER;
    // Initialised before any lookup, so that after a failure the caller has an empty value it can
    // clear.
    PropVariantInit(value);
    QMutexLocker lock(&m_mutex);
    if (streamIndex != MF_SOURCE_READER_MEDIASOURCE) {
        const MfSourceStream* found = stream(streamIndex);
        if (!found)
            return MF_E_INVALIDSTREAMNUMBER;
        return streamAttribute(found, attribute, value);
    }
    if (attribute == MF_PD_DURATION) {
        // The container may not know its duration; the attribute is then absent and not 0. A known
        // one is in microseconds, so 2,000,000 becomes 20,000,000.
        if (m_format->duration == AV_NOPTS_VALUE || m_format->duration < 0)
            return MF_E_ATTRIBUTENOTFOUND;
        value->vt = VT_UI8;
        value->uhVal.QuadPart =
            ULONGLONG(av_rescale_q(m_format->duration, AV_TIME_BASE_Q, HundredNsTimeBase));
        return S_OK;
    }
    if (attribute == MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS) {
        value->vt = VT_UI4;
        value->ulVal = MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE;
        return S_OK;
    }
    return MF_E_ATTRIBUTENOTFOUND;
}

} // namespace Velora
