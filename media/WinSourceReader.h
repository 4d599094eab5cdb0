#pragma once

#include "libav/StreamDecoder.h"
#include "media/SourceReader.h"

#include <QSet>

#include <cstdint>
#include <memory>

struct AVFormatContext;

namespace Velora {

// The decoder a clip is opened with; the values are the ones SourceReader::getApi reports.
enum class DecodingApi : int
{
    None = 0,
    MediaFoundation = 1,
    FFmpeg = 2,
};

class ClipDecoder;
struct IMFSourceReader;

// Decodes a clip through Media Foundation (api 1) or FFmpeg (api 2), chosen per file by its video
// FOURCC and the Windows version, falling back to the other API when the first cannot open or
// fill the file; each API's reading is a ClipDecoder. Video comes as packed YUY2 frames, sound as
// interleaved signed PCM.
class WinSourceReader : public SourceReader
{
    Q_OBJECT

public:
    explicit WinSourceReader(bool enableVideoProcessing);
    ~WinSourceReader() override;

    bool initializeFromMetadata(AssetMetadata* metadata) override;
    bool initializeFromSequenceItem(SequenceItem* item) override;
    bool fillMetadata() override;
    Frame* getNextFrame(bool loop) override;
    AudioPacket* getNextAudioBuffer() override;
    Frame* takeCurrentFrame() override;
    void close() override;
    void setStartingPoint(unsigned int frame) override;
    void setEndingPoint(unsigned int frame) override;
    void initializeApiTable() override;

    // Seeks to the frame. Precise: the next frame read is that frame (or the first after it).
    bool setCurrentPosition(const unsigned int& frame, bool precise);
    // The length of the clip's picture in 100-ns units, asked of the API once.
    int64_t getDuration();
    // The frames by which the clip's frame count may be over what its picture holds: 0 when the
    // container stores the count, a frame or two when it was worked out from a duration.
    uint32_t frameCountError() const;
    bool determineWhichApiToUse();
    DecodingApi decodingApi() const { return DecodingApi(m_api); }

    // For the export, which reads the decoding API's objects itself.
    IMFSourceReader* mediaFoundationReader() const;
    AVFormatContext* videoFormatContext() const;
    // What the FFmpeg path subtracts from stream times so that the clip starts at 0 (100-ns).
    int64_t timeOffset() const;
    // For a caller that decodes the file itself (the FFmpeg movie export): the FFmpeg path's
    // decoders, its sound demuxer and its picture buffers are freed, while the stream
    // information stays (videoFormatContext, timeOffset) and setCurrentPosition only moves the
    // demuxer; no frame or sound is read after it. Media Foundation readers keep their reader.
    void releaseDecoders();
    // Whether the reader can decode pictures: a Media Foundation reader or an FFmpeg decoder.
    bool holdsVideoDecoder() const;
    // The most threads a picture decoder opened after it takes (StreamDecoder::pictureThreads).
    void setMostPictureThreads(int most) { m_mostPictureThreads = most; }

public Q_SLOTS:
    void setCurrentPositionFromSlider(int frame, bool precise) override;

Q_SIGNALS:
    void updateSlider(int frame);

private:
    bool openWithUntriedApi();
    bool fillWithApi();
    // The next frame up to the out point; null with ended set at the out point or the end.
    Frame* nextFrameInRange(bool* ended);

    // The decoding path of the API in use; null with api 0.
    std::unique_ptr<ClipDecoder> m_decoder;
    bool m_enableVideoProcessing;
    int m_mostPictureThreads = StreamDecoder::MaxPictureThreads;
    std::unique_ptr<Frame> m_currentFrame;
    QSet<int> m_triedApis;
};

} // namespace Velora
