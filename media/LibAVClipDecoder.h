#pragma once

#include "libav/AVHandle.h"
#include "libav/Deinterlacer.h"
#include "libav/PictureConverter.h"
#include "libav/SoundConverter.h"
#include "media/ClipDecoder.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <memory>

namespace Velora {

// A clip read through FFmpeg: the first video stream decoded and converted to packed YUYV
// 4:2:2 (YUY2's byte layout), the first sound stream through a demuxer of its own on the same
// file, as signed 16- or 32-bit PCM.
class LibAVClipDecoder : public ClipDecoder
{
public:
    // mostPictureThreads: the most threads its picture decoder takes.
    LibAVClipDecoder(AssetMetadata* metadata, int mostPictureThreads);
    ~LibAVClipDecoder() override;

    // Opens the file for FFmpeg and reads its stream information, with the warnings; null when
    // it cannot be opened.
    static FormatHandle openDemuxer(const QString& path);

    bool open() override;
    bool fill(std::unique_ptr<Frame>* thumbnail) override;
    std::unique_ptr<Frame> readFrame(ReadEnd* end) override;
    std::unique_ptr<AudioPacket> readSound(unsigned int endingPoint) override;
    bool seek(int64_t time) override;
    void releaseDecoders() override;
    bool holdsVideoDecoder() const override { return m_videoCodec != nullptr; }
    bool endingPointApplies(unsigned int endingPoint) const override;
    const char* endOfStreamMessage() const override { return "End Of File"; }
    uint32_t frameCountError() const override;
    AVFormatContext* videoFormatContext() const override { return m_videoFormat.get(); }
    int64_t timeOffset() const override { return m_timeOffset; }

protected:
    int64_t readDuration() override;

private:
    bool openVideo();
    bool openStreams();
    bool openAudio();
    bool makeThumbnail(unsigned int frame, std::unique_ptr<Frame>* thumbnail);
    // Decodes the next picture into m_decodedPicture, progressive; at the end of the file the
    // decoder's and the deinterlacer's delayed pictures come out first.
    bool decodePicture(ReadEnd* end);
    double videoSeconds() const;

    int m_mostPictureThreads;
    FormatHandle m_videoFormat;
    int m_videoStream = -1;
    DecoderHandle m_videoCodec;
    PacketHandle m_videoPacket;
    FrameHandle m_decodedPicture;
    FrameHandle m_convertedPicture;
    BytesHandle m_convertedBuffer;
    size_t m_convertedBytes = 0;
    PictureConverter m_scaler;
    FormatHandle m_audioFormat;
    int m_audioStream = -1;
    int m_resampling = 0;
    SoundConverter m_resampler;
    DecoderHandle m_audioCodec;
    PacketHandle m_audioPacket;
    FrameHandle m_decodedAudio;
    QByteArray m_resampledBuffer;
    // While the thumbnail is made: the decoder's picture of the last frame read.
    FrameHandle m_lastPicture;
    // The decoder's pictures on their way to the scaler, made progressive for an interlaced clip.
    std::unique_ptr<Deinterlacer> m_deinterlacer;
    int64_t m_timeOffset = 0;
    int64_t m_nextVideoTime = 0;
    int64_t m_nextAudioTime = 0;
    // Sound decoded after a seek that ends by then is dropped (the packet decoded before the
    // wanted one, for decoders with overlapping frames).
    int64_t m_dropAudioBefore = INT64_MIN;
};

} // namespace Velora
