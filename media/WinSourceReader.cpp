/*
 * Opens a clip with one of two decoders, Media Foundation or FFmpeg, and passes reads, seeks and
 * queries on to it. The first choice comes from the video stream's codec tag; when that API fails
 * to open or to fill the record, the other gets its turn, with m_triedApis keeping the failures of
 * the current clip. A clip has to be initialized before frames can be read, and without a decoder
 * the calls return neutral values. Frames and sound packets are handed out as raw pointers that
 * the caller owns.
 */
#include "media/WinSourceReader.h"

#include "libav/VideoStreamLength.h"
#include "media/AudioPacket.h"
#include "media/Frame.h"
#include "media/LibAVClipDecoder.h"
#include "media/MediaFoundationClipDecoder.h"
#include "platform/WindowsVersion.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QDebug>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Velora {

namespace {

constexpr int s_mediaFoundation = int(DecodingApi::MediaFoundation);
constexpr int s_ffmpeg = int(DecodingApi::FFmpeg);

// Puts the first letter in the lowest byte, the order of FFmpeg's codec_tag: "avc1" gives
// 0x31637661. The array of five is four letters and the terminator.
constexpr int fourcc(const char (&code)[5])
{
    return int(uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
               uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24);
}

QString tagText(uint32_t tag)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFF);
        text += QLatin1Char(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return text;
}

} // namespace

WinSourceReader::WinSourceReader(bool enableVideoProcessing) : m_enableVideoProcessing(enableVideoProcessing)
{
    initializeApiTable();
}

WinSourceReader::~WinSourceReader()
{
    close();
}

void WinSourceReader::initializeApiTable()
{
    m_apiTable.clear();
    m_triedApis.clear();
    // The API for these tags depends on the system: Media Foundation from Windows 8.1 on, FFmpeg
    // before.
    const int avc = windowsVersion() >= WV_WINDOWS8_1 ? s_mediaFoundation : s_ffmpeg;
    for (const int code : {fourcc("avc1"), fourcc("HDMV"), fourcc("HDPR")})
        m_apiTable.insert(code, avc);
    for (const int code : {fourcc("apch"), fourcc("apcn"), fourcc("apcs"), fourcc("apco"), fourcc("ap4h")})
        m_apiTable.insert(code, s_ffmpeg);
}

bool WinSourceReader::determineWhichApiToUse()
{
    const QString path = m_metadata->path;
    const FormatHandle probe = LibAVClipDecoder::openDemuxer(path);
    if (!probe) {
        // A file the demuxer cannot open is given up for both APIs, so neither the loop in
        // openWithUntriedApi() nor a later fillMetadata() tries again.
        m_triedApis = {s_mediaFoundation, s_ffmpeg};
        return false;
    }
    const int best = av_find_best_stream(probe.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best == AVERROR_STREAM_NOT_FOUND || best == AVERROR_DECODER_NOT_FOUND)
        return false;
    int code = 0;
    int videoStreams = 0;
    for (unsigned i = 0; i < probe->nb_streams; ++i) {
        const AVCodecParameters* stream = probe->streams[i]->codecpar;
        const char* kind = " (Data) got FOURCC: ";
        if (stream->codec_type == AVMEDIA_TYPE_VIDEO) {
            code = int(stream->codec_tag);
            ++videoStreams;
            kind = " (Video) got FOURCC: ";
        } else if (stream->codec_type == AVMEDIA_TYPE_AUDIO) {
            kind = " (Audio) got FOURCC: ";
        }
        if (!path.isEmpty())
            qDebug().nospace().noquote() << m_metadata->name << " - Stream #" << i << kind
                                         << tagText(stream->codec_tag) << " with value:" << stream->codec_tag;
    }
    if (videoStreams == 0)
        return false;
    // A tag that is not in the table goes to FFmpeg.
    const int wanted = m_apiTable.value(code, s_ffmpeg);
    if (!m_triedApis.contains(wanted)) {
        m_api = wanted;
        return true;
    }
    if (m_triedApis.size() >= 2)
        return false;
    // One API is left. With "avc1" on Windows 8.1 the table says Media Foundation; once that has
    // failed and is in the set, this picks FFmpeg, and the other way round for a tag that began
    // with FFmpeg.
    m_api = m_triedApis.contains(s_mediaFoundation) ? s_ffmpeg : s_mediaFoundation;
    return true;
}

// Ends after two failed opens at most, since each adds its API to the set. On failure m_api is 0,
// which makes fillMetadata() refuse.
bool WinSourceReader::openWithUntriedApi()
{
    while (m_triedApis.size() < 2) {
        close();
        if (!determineWhichApiToUse())
            break;
        if (m_api == s_mediaFoundation)
            m_decoder = std::make_unique<MediaFoundationClipDecoder>(m_metadata, m_enableVideoProcessing,
                                                                     m_mostPictureThreads);
        else
            m_decoder = std::make_unique<LibAVClipDecoder>(m_metadata, m_mostPictureThreads);
        if (m_decoder->open())
            return true;
        m_triedApis.insert(m_api);
    }
    close();
    m_api = 0;
    return false;
}

bool WinSourceReader::initializeFromMetadata(AssetMetadata* metadata)
{
    if (!metadata)
        return false;
    close();
    m_metadata = metadata;
    // The failures belong to the previous clip; kept, they would bar an API that can open this
    // one.
    m_triedApis.clear();
    if (!openWithUntriedApi()) {
        qWarning() << "Media not handled.";
        return false;
    }
    if (!m_metadata->path.isEmpty())
        qDebug() << "Api selected for file:" << m_metadata->path << "is" << m_api;
    return true;
}

bool WinSourceReader::initializeFromSequenceItem(SequenceItem* item)
{
    // True here means there is nothing to play, not that a clip was opened: no decoder is left, so
    // later reads give null. An item without an asset is a failure instead.
    if (!item || (item->getAsset() && !item->getAsset()->valid)) {
        close();
        return true;
    }
    if (!item->getAsset())
        return false;
    // Set before the clip is opened, because the seek below and each later loop in getNextFrame()
    // start from them.
    m_startingPoint = item->getStartingPoint();
    m_endingPoint = item->getEndingPoint();
    if (!initializeFromMetadata(item->getAsset()))
        return false;
    if (m_startingPoint != 0)
        return setCurrentPosition(m_startingPoint, true);
    m_decoder->rewind();
    return true;
}

bool WinSourceReader::fillWithApi()
{
    return m_decoder && m_decoder->fill(&m_currentFrame);
}

bool WinSourceReader::fillMetadata()
{
    if (!m_metadata || m_api == 0)
        return false;
    if (fillWithApi())
        return true;
    // An API that opened the file but could not fill the record counts as tried, so the reopening
    // can only choose the other one. That one gets a single attempt.
    m_triedApis.insert(m_api);
    if (!openWithUntriedApi())
        return false;
    return fillWithApi();
}

// Gives up ownership, so a second call returns null. The frame left by fillMetadata() must be
// taken before close(), which drops it.
Frame* WinSourceReader::takeCurrentFrame()
{
    return m_currentFrame.release();
}

void WinSourceReader::close()
{
    m_decoder.reset();
    m_currentFrame.reset();
}

void WinSourceReader::releaseDecoders()
{
    if (m_decoder)
        m_decoder->releaseDecoders();
}

bool WinSourceReader::holdsVideoDecoder() const
{
    return m_decoder && m_decoder->holdsVideoDecoder();
}

IMFSourceReader* WinSourceReader::mediaFoundationReader() const
{
    return m_decoder ? m_decoder->mediaFoundationReader() : nullptr;
}

AVFormatContext* WinSourceReader::videoFormatContext() const
{
    return m_decoder ? m_decoder->videoFormatContext() : nullptr;
}

int64_t WinSourceReader::timeOffset() const
{
    return m_decoder ? m_decoder->timeOffset() : 0;
}

void WinSourceReader::setStartingPoint(unsigned int frame)
{
    m_startingPoint = frame;
}

void WinSourceReader::setEndingPoint(unsigned int frame)
{
    m_endingPoint = frame;
}

void WinSourceReader::setCurrentPositionFromSlider(int frame, bool precise)
{
    // Negative slider positions are taken as frame 0; converted to unsigned as they are, they
    // would become huge frame numbers.
    if (m_metadata)
        setCurrentPosition(unsigned(qMax(frame, 0)), precise);
}

int64_t WinSourceReader::getDuration()
{
    return m_decoder ? m_decoder->duration() : -1;
}

uint32_t WinSourceReader::frameCountError() const
{
    return m_decoder ? m_decoder->frameCountError() : VideoStreamLength::EstimateError;
}

// Null has two meanings, told apart by *ended: true at the end of the stream or at the ending
// point, false when there is no decoder or the read gave no frame for another reason.
Frame* WinSourceReader::nextFrameInRange(bool* ended)
{
    *ended = false;
    if (!m_decoder)
        return nullptr;
    std::unique_ptr<Frame> frame = m_decoder->takePendingFrame();
    ClipDecoder::ReadEnd end = ClipDecoder::ReadEnd::None;
    if (!frame)
        frame = m_decoder->readFrame(&end);
    if (!frame) {
        if (end == ClipDecoder::ReadEnd::EndOfStream) {
            qDebug() << m_decoder->endOfStreamMessage();
            *ended = true;
        }
        return nullptr;
    }
    // The frame that reaches the ending point is not shown; it is freed on return.
    if (m_decoder->endingPointApplies(m_endingPoint) &&
        m_decoder->timing().reaches(frame->timestamp, m_endingPoint)) {
        *ended = true;
        return nullptr;
    }
    return frame.release();
}

Frame* WinSourceReader::getNextFrame(bool loop)
{
    bool ended = false;
    Frame* frame = nextFrameInRange(&ended);
    // Goes back once per call. If the range yields no frame after the seek either, null is
    // returned instead of looping on.
    if (!frame && ended && loop) {
        // The in point exactly (decoded forward from the key frame before it), and its frame
        // now: a loop shows no gap.
        setCurrentPosition(m_startingPoint, true);
        frame = nextFrameInRange(&ended);
    }
    if (frame)
        emit updateSlider(frame->frameNumber);
    return frame;
}

AudioPacket* WinSourceReader::getNextAudioBuffer()
{
    // The ending point is passed along so that the decoder can limit the sound to the same range
    // as the picture.
    return m_decoder ? m_decoder->readSound(m_endingPoint).release() : nullptr;
}

bool WinSourceReader::setCurrentPosition(const unsigned int& frame, bool precise)
{
    return m_decoder && m_decoder->seekToFrame(frame, precise);
}

} // namespace Velora
