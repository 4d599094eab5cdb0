#include "media/ClipDecoder.h"

#include "libav/HundredNanoseconds.h"
#include "media/Frame.h"
#include "records/AssetMetadata.h"

#include <QMutexLocker>

#include <cstring>

namespace Velora {

namespace {

// The longest side of a thumbnail, whose shorter side is 250.
constexpr int s_longestThumbnailSide = 250 * 64;

} // namespace

ClipDecoder::ClipDecoder(AssetMetadata* metadata) : m_metadata(metadata), m_timing(metadata) {}

ClipDecoder::~ClipDecoder() = default;

int64_t ClipDecoder::duration()
{
    if (m_duration == -1)
        m_duration = readDuration();
    return m_duration;
}

std::unique_ptr<Frame> ClipDecoder::takePendingFrame()
{
    return std::move(m_pendingFrame);
}

void ClipDecoder::dropPendingFrame()
{
    m_pendingFrame.reset();
}

QSize ClipDecoder::thumbnailSize(int width, int height)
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

bool ClipDecoder::copyRows(Frame* frame, const unsigned char* source, size_t sourceBytes)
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

bool ClipDecoder::seekToFrame(unsigned int frame, bool precise)
{
    dropPendingFrame();
    if (frame == 0)
        return seek(0);
    if (!m_timing.isKnown() || duration() <= 0 || m_metadata->frames == 0) {
        // Without a frame rate and length no frame can be found; start over instead.
        seek(0);
        return false;
    }
    const int64_t time = m_timing.timeOfFrame(frame);
    if (!seek(time))
        return false;
    return !precise || scanForward(frame, time);
}

// Decodes forward from where the seek landed to the wanted frame and keeps it for the next
// read. A seek that lands after the frame (every frame a key frame and the time falling on it,
// or a demuxer that seeks past the key frame) steps back a bounded number of times.
bool ClipDecoder::scanForward(unsigned int frame, int64_t time)
{
    int64_t target = time;
    int64_t stepBack = HundredNsPerSecond;
    for (int attempt = 0;; ++attempt) {
        ReadEnd end = ReadEnd::None;
        std::unique_ptr<Frame> decoded = readFrame(&end);
        const bool landedAfter = !decoded || decoded->frameNumber > int(frame);
        if (landedAfter && target > 0 && attempt < SeekBackAttempts) {
            target = attempt + 1 < SeekBackAttempts ? qMax<int64_t>(0, time - stepBack) : 0;
            stepBack *= 2;
            if (!seek(target))
                return false;
            continue;
        }
        while (decoded && decoded->frameNumber < int(frame))
            decoded = readFrame(&end);
        if (!decoded) {
            // The stream ended before the frame (a frame count estimated too high).
            return seek(0);
        }
        m_pendingFrame = std::move(decoded);
        return true;
    }
}

} // namespace Velora
