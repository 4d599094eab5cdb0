#include "media/WinSourceReader.h"

#include "libav/HundredNanoseconds.h"
#include "libav/LocalMediaInput.h"
#include "libav/VideoStreamLength.h"
#include "media/AudioPacket.h"
#include "media/Frame.h"
#include "platform/WindowsVersion.h"
#include "platform/mf/MFReadWrite.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QDebug>
#include <QMutexLocker>

extern "C" {
#include <libavformat/avformat.h>
}

#include <climits>
#include <cmath>
#include <cstring>

namespace Velora {

namespace {

constexpr int s_mediaFoundation = int(DecodingApi::MediaFoundation);
constexpr int s_ffmpeg = int(DecodingApi::FFmpeg);
// Times a precise seek steps back when it lands after the wanted frame.
constexpr int s_seekBackAttempts = 4;
// The longest side of a thumbnail, whose shorter side is 250.
constexpr int s_longestThumbnailSide = 250 * 64;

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
    const int avc = windowsVersion() >= WV_WINDOWS8_1 ? s_mediaFoundation : s_ffmpeg;
    for (const int code : {fourcc("avc1"), fourcc("HDMV"), fourcc("HDPR")})
        m_apiTable.insert(code, avc);
    for (const int code : {fourcc("apch"), fourcc("apcn"), fourcc("apcs"), fourcc("apco"), fourcc("ap4h")})
        m_apiTable.insert(code, s_ffmpeg);
}

QSize WinSourceReader::thumbnailSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QSize();
    // A hostile aspect ratio gives a long side no picture has, held before it is cast.
    const auto side = [](float longer, float shorter) {
        return int(qBound(1.0f, longer / shorter * 250.0f, float(s_longestThumbnailSide)));
    };
    if (width > height)
        return QSize(side(float(width), float(height)), 250);
    return QSize(250, side(float(height), float(width)));
}

bool WinSourceReader::openDemuxer(AVFormatContext** format) const
{
    const int opened = LocalMediaInput::open(m_metadata->path, format);
    if (opened < 0) {
        qWarning() << "Could not open the file." << LocalMediaInput::errorText(opened);
        return false;
    }
    if (avformat_find_stream_info(*format, nullptr) < 0)
        qWarning() << "Could not find stream information\n";
    return true;
}

bool WinSourceReader::determineWhichApiToUse()
{
    const QString path = m_metadata->path;
    AVFormatContext* probe = nullptr;
    if (!openDemuxer(&probe)) {
        m_triedApis = {s_mediaFoundation, s_ffmpeg};
        return false;
    }
    const int best = av_find_best_stream(probe, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best == AVERROR_STREAM_NOT_FOUND || best == AVERROR_DECODER_NOT_FOUND) {
        LocalMediaInput::close(&probe);
        return false;
    }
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
    LocalMediaInput::close(&probe);
    if (videoStreams == 0)
        return false;
    const int wanted = m_apiTable.value(code, s_ffmpeg);
    if (!m_triedApis.contains(wanted)) {
        m_api = wanted;
        return true;
    }
    if (m_triedApis.size() >= 2)
        return false;
    m_api = m_triedApis.contains(s_mediaFoundation) ? s_ffmpeg : s_mediaFoundation;
    return true;
}

bool WinSourceReader::openWithUntriedApi()
{
    while (m_triedApis.size() < 2) {
        close();
        // A duration cached for another file or API would mis-time this one.
        m_duration = -1;
        if (!determineWhichApiToUse())
            break;
        const bool opened =
            m_api == s_mediaFoundation
                ? initializeMediaFoundationInternalComponent() && initializeMediaFoundationStreams()
                : initializeLibAVInternalComponent() && initializeLibAVStreams();
        if (opened)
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
    if (!item || (item->getAsset() && !item->getAsset()->valid)) {
        close();
        return true;
    }
    if (!item->getAsset())
        return false;
    m_startingPoint = item->getStartingPoint();
    m_endingPoint = item->getEndingPoint();
    m_duration = -1;
    const bool opened = initializeFromMetadata(item->getAsset());
    if (!opened)
        return false;
    if (m_startingPoint != 0)
        return setCurrentPosition(m_startingPoint, true) && opened;
    if (m_api == s_mediaFoundation && m_mediaFoundationReader) {
        m_mediaFoundationReader->Flush(MF_SOURCE_READER_ALL_STREAMS);
        setCurrentPositionMediaFoundation(0);
    }
    return opened;
}

bool WinSourceReader::fillWithApi()
{
    if (m_api == s_mediaFoundation)
        return fillMetadataMediaFoundation();
    if (m_api == s_ffmpeg)
        return fillMetadataLibAV();
    return false;
}

bool WinSourceReader::fillMetadata()
{
    if (!m_metadata || m_api == 0)
        return false;
    if (fillWithApi())
        return true;
    m_triedApis.insert(m_api);
    if (!openWithUntriedApi())
        return false;
    return fillWithApi();
}

Frame* WinSourceReader::takeCurrentFrame()
{
    return m_currentFrame.release();
}

void WinSourceReader::close()
{
    m_mediaFoundationReader.Reset();
    releaseLibAV();
    m_currentFrame.reset();
    dropPendingFrame();
}

void WinSourceReader::releaseDecoders()
{
    if (m_api != s_ffmpeg)
        return;
    releaseLibAVDecoders();
    dropPendingFrame();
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
    if (m_metadata)
        setCurrentPosition(unsigned(qMax(frame, 0)), precise);
}

int64_t WinSourceReader::getDuration()
{
    if (m_duration == -1) {
        if (m_api == s_mediaFoundation)
            getDurationMediaFoundation();
        else if (m_api == s_ffmpeg)
            getDurationLibAV();
    }
    return m_duration;
}

uint32_t WinSourceReader::frameCountError() const
{
    if (m_api == s_mediaFoundation)
        return frameCountErrorMediaFoundation();
    if (m_api == s_ffmpeg && m_videoFormat && m_videoStream >= 0)
        return VideoStreamLength::of(m_videoFormat, m_videoFormat->streams[m_videoStream]).error();
    return VideoStreamLength::EstimateError;
}

bool WinSourceReader::timingKnown() const
{
    return m_metadata && m_metadata->fpsNumerator > 0 && m_metadata->fpsDenominator > 0;
}

// Frame numbers follow from the frame rate rather than from duration / frame count: the
// duration Media Foundation reports spans every stream (audio often runs longer), which would
// number the last frames of a clip one too low.
int WinSourceReader::frameNumberAt(int64_t time) const
{
    if (!timingKnown())
        return 0;
    const double frames =
        double(time) * m_metadata->fpsNumerator / (double(m_metadata->fpsDenominator) * HundredNsPerSecond);
    return int(qBound(0.0, frames + 0.5, double(INT_MAX)));
}

int64_t WinSourceReader::timeOfFrame(unsigned int frame) const
{
    if (!timingKnown())
        return 0;
    return av_rescale(int64_t(frame), HundredNsPerSecond * m_metadata->fpsDenominator,
                      m_metadata->fpsNumerator);
}

bool WinSourceReader::endingPointReached(int64_t time) const
{
    if (!timingKnown())
        return false;
    const double frames =
        double(time) * m_metadata->fpsNumerator / (double(m_metadata->fpsDenominator) * HundredNsPerSecond);
    return frames + 0.5 > double(m_endingPoint);
}

void WinSourceReader::dropPendingFrame()
{
    delete m_pendingFrame;
    m_pendingFrame = nullptr;
}

bool WinSourceReader::copyRows(Frame* frame, const unsigned char* source, size_t sourceBytes)
{
    QMutexLocker lock(&frame->mutex);
    unsigned char* target = frame->allocFrameData(true);
    if (!target)
        return false;
    const size_t bytes = qMin(frame->dataSize(), sourceBytes);
    std::memcpy(target, source, bytes);
    // Rows the decoder did not deliver (a stale record) stay black rather than undefined.
    std::memset(target + bytes, 0, frame->dataSize() - bytes);
    return true;
}

Frame* WinSourceReader::readFrame(ReadEnd* end)
{
    *end = ReadEnd::Failure;
    if (m_api == s_mediaFoundation)
        return readFrameMediaFoundation(end);
    if (m_api == s_ffmpeg)
        return readFrameLibAV(end);
    return nullptr;
}

bool WinSourceReader::seekToTime(int64_t time)
{
    if (m_api == s_mediaFoundation) {
        // Media Foundation positions as well as it can; its answer is not a failure of ours.
        setCurrentPositionMediaFoundation(time);
        return true;
    }
    if (m_api == s_ffmpeg)
        return setCurrentPositionLibAV(time);
    return false;
}

Frame* WinSourceReader::nextFrameInRange(bool* ended)
{
    *ended = false;
    Frame* frame = m_pendingFrame;
    m_pendingFrame = nullptr;
    ReadEnd end = ReadEnd::None;
    if (!frame)
        frame = readFrame(&end);
    if (!frame) {
        if (end == ReadEnd::EndOfStream) {
            qDebug() << (m_api == s_mediaFoundation ? "End of stream reached" : "End Of File");
            *ended = true;
        }
        return nullptr;
    }
    const bool endingPointApplies =
        m_api == s_mediaFoundation ? m_endingPoint != m_metadata->frames : m_endingPoint < m_metadata->frames;
    if (endingPointApplies && endingPointReached(frame->timestamp)) {
        delete frame;
        *ended = true;
        return nullptr;
    }
    return frame;
}

Frame* WinSourceReader::getNextFrame(bool loop)
{
    bool ended = false;
    Frame* frame = nextFrameInRange(&ended);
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
    if (m_api == s_mediaFoundation)
        return getNextAudioBufferMediaFoundation();
    if (m_api == s_ffmpeg)
        return getNextAudioBufferLibAV();
    return nullptr;
}

bool WinSourceReader::setCurrentPosition(const unsigned int& frame, bool precise)
{
    dropPendingFrame();
    if (frame == 0)
        return seekToTime(0);
    if (!timingKnown() || getDuration() <= 0 || m_metadata->frames == 0) {
        // Without a frame rate and length no frame can be found; start over instead.
        seekToTime(0);
        return false;
    }
    const int64_t time = timeOfFrame(frame);
    if (!seekToTime(time))
        return false;
    return !precise || scanForward(frame, time);
}

// Decodes forward from where the seek landed to the wanted frame and keeps it for the next
// read. A seek that lands after the frame (every frame a key frame and the time falling on it,
// or a demuxer that seeks past the key frame) steps back a bounded number of times.
bool WinSourceReader::scanForward(unsigned int frame, int64_t time)
{
    int64_t target = time;
    int64_t stepBack = HundredNsPerSecond;
    for (int attempt = 0;; ++attempt) {
        ReadEnd end = ReadEnd::None;
        Frame* decoded = readFrame(&end);
        const bool landedAfter = !decoded || decoded->frameNumber > int(frame);
        if (landedAfter && target > 0 && attempt < s_seekBackAttempts) {
            delete decoded;
            target = attempt + 1 < s_seekBackAttempts ? qMax<int64_t>(0, time - stepBack) : 0;
            stepBack *= 2;
            if (!seekToTime(target))
                return false;
            continue;
        }
        while (decoded && decoded->frameNumber < int(frame)) {
            delete decoded;
            decoded = readFrame(&end);
        }
        if (!decoded) {
            // The stream ended before the frame (a frame count estimated too high).
            return seekToTime(0);
        }
        m_pendingFrame = decoded;
        return true;
    }
}

} // namespace Velora
