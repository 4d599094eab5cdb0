#pragma once

#include "libav/Deinterlacer.h"
#include "libav/PictureConverter.h"
#include "libav/SoundConverter.h"
#include "libav/StreamDecoder.h"
#include "media/SourceReader.h"
#include "platform/WinTypes.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFReadWrite.h"

#include <QSet>
#include <QSize>

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace Velora {

// The decoder a clip is opened with; the values are the ones SourceReader::getApi reports.
enum class DecodingApi : int
{
    None = 0,
    MediaFoundation = 1,
    FFmpeg = 2,
};

struct IMFMediaType;
struct IMFSample;
struct IMFSourceReader;

// Decodes a clip through Media Foundation (api 1) or FFmpeg (api 2), chosen per file by its video
// FOURCC and the Windows version, falling back to the other API when the first cannot open or
// fill the file. Video comes as packed YUY2 frames, sound as interleaved signed PCM.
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
    // The time of frame n from the clip's first shown picture (100-ns units): n at the clip's
    // rate, which the frame numbers of the pictures' own times round to.
    int64_t timeOfFrame(unsigned int frame) const;
    bool determineWhichApiToUse();
    DecodingApi decodingApi() const { return DecodingApi(m_api); }

    // For the export, which reads the decoding API's objects itself.
    IMFSourceReader* mediaFoundationReader() const { return m_mediaFoundationReader; }
    AVFormatContext* videoFormatContext() const { return m_videoFormat; }
    // What the FFmpeg path subtracts from stream times so that the clip starts at 0 (100-ns).
    int64_t timeOffset() const { return m_timeOffset; }
    // For a caller that decodes the file itself (the FFmpeg movie export): the FFmpeg path's
    // decoders, its sound demuxer and its picture buffers are freed, while the stream
    // information stays (videoFormatContext, timeOffset) and setCurrentPosition only moves the
    // demuxer; no frame or sound is read after it. Media Foundation readers keep their reader.
    void releaseDecoders();
    // Whether the reader can decode pictures: a Media Foundation reader or an FFmpeg decoder.
    bool holdsVideoDecoder() const { return m_mediaFoundationReader || m_videoCodec; }
    // The most threads a picture decoder opened after it takes (StreamDecoder::pictureThreads).
    void setMostPictureThreads(int most) { m_mostPictureThreads = most; }

    // The thumbnail size of a w x h picture: the shorter side 250, the aspect ratio kept.
    static QSize thumbnailSize(int width, int height);

public Q_SLOTS:
    void setCurrentPositionFromSlider(int frame, bool precise) override;

Q_SIGNALS:
    void updateSlider(int frame);

private:
    enum class ReadEnd
    {
        None,
        EndOfStream,
        Failure,
    };

    // Opening and the frame arithmetic both APIs share.
    // Opens the asset's file for FFmpeg and reads its stream information, with the warnings.
    bool openDemuxer(AVFormatContext** format) const;
    bool openWithUntriedApi();
    bool fillWithApi();
    Frame* readFrame(ReadEnd* end);
    // The next frame up to the out point; null with ended set at the out point or the end.
    Frame* nextFrameInRange(bool* ended);
    bool seekToTime(int64_t time);
    bool scanForward(unsigned int frame, int64_t time);
    bool timingKnown() const;
    int frameNumberAt(int64_t time) const;
    bool endingPointReached(int64_t time) const;
    void dropPendingFrame();
    // Fills a new frame buffer from source, as many bytes as both hold (the rest black).
    static bool copyRows(Frame* frame, const unsigned char* source, size_t sourceBytes);

    // Media Foundation.
    bool initializeMediaFoundationInternalComponent();
    bool initializeMediaFoundationStreams();
    bool setOutputStreams(bool thumbnail);
    bool setOutputAudioStream(bool readFormat);
    HRESULT convertAudioTypeToPCM(IMFMediaType* in, IMFMediaType** out);
    HRESULT createPCMAudioType(UINT32 sampleRate, UINT32 bitsPerSample, UINT32 channels, IMFMediaType** out);
    bool fillMetadataMediaFoundation();
    void getInfoFromFile(bool thumbnailPass);
    void getDurationMediaFoundation();
    // A value of the reader's presentation or of one stream, as a number; false when it has none.
    bool presentationValue(DWORD stream, REFGUID attribute, LONGLONG* value) const;
    uint32_t frameCountErrorMediaFoundation() const;
    Frame* readFrameMediaFoundation(ReadEnd* end);
    AudioPacket* getNextAudioBufferMediaFoundation();
    bool setCurrentPositionMediaFoundation(int64_t time);
    bool selectOnly(DWORD stream);
    HRESULT readSample(DWORD stream, DWORD* flags, LONGLONG* time, IMFSample** sample);

    // FFmpeg.
    bool initializeLibAVInternalComponent();
    bool initializeLibAVStreams();
    bool initializeLibAVAudio();
    bool fillMetadataLibAV();
    bool makeThumbnailLibAV(unsigned int frame);
    void getDurationLibAV();
    bool setCurrentPositionLibAV(const int64_t& time);
    bool decodePictureLibAV(ReadEnd* end);
    Frame* readFrameLibAV(ReadEnd* end);
    AudioPacket* getNextAudioBufferLibAV();
    void releaseLibAV();
    void releaseLibAVDecoders();
    double videoSecondsLibAV() const;

    ComPtr<IMFSourceReader> m_mediaFoundationReader;

    AVFormatContext* m_videoFormat = nullptr;
    int m_videoStream = -1;
    AVCodecContext* m_videoCodec = nullptr;
    AVPacket* m_videoPacket = nullptr;
    AVFrame* m_decodedPicture = nullptr;
    AVFrame* m_convertedPicture = nullptr;
    uint8_t* m_convertedBuffer = nullptr;
    size_t m_convertedBytes = 0;
    PictureConverter m_scaler;
    AVFormatContext* m_audioFormat = nullptr;
    int m_audioStream = -1;
    int m_resampling = 0;
    SoundConverter m_resampler;
    AVCodecContext* m_audioCodec = nullptr;
    AVPacket* m_audioPacket = nullptr;
    AVFrame* m_decodedAudio = nullptr;
    QByteArray m_resampledBuffer;
    // While the thumbnail is made: the decoder's picture of the last frame read.
    AVFrame* m_lastPicture = nullptr;
    // The decoder's pictures on their way to the scaler, made progressive for an interlaced clip.
    std::unique_ptr<Deinterlacer> m_deinterlacer;
    int64_t m_timeOffset = 0;
    int64_t m_nextVideoTime = 0;
    int64_t m_nextAudioTime = 0;
    // Sound decoded after a seek that ends by then is dropped (the packet decoded before the
    // wanted one, for decoders with overlapping frames).
    int64_t m_dropAudioBefore = INT64_MIN;

    int64_t m_duration = -1;
    bool m_enableVideoProcessing;
    int m_mostPictureThreads = StreamDecoder::MaxPictureThreads;
    std::unique_ptr<Frame> m_currentFrame;
    QSet<int> m_triedApis;
    // The frame a precise seek decoded, given out by the next getNextFrame.
    Frame* m_pendingFrame = nullptr;
    QSize m_thumbnailSize;
};

} // namespace Velora
