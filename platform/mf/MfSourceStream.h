#pragma once

#include "libav/AVHandle.h"
#include "libav/Deinterlacer.h"
#include "libav/PictureConverter.h"
#include "libav/SoundConverter.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFObjects.h"

#include <QByteArray>

#include <climits>
#include <deque>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

struct AVStream;

namespace Velora {

// One stream of the stand-in source reader: its native and current media types, the packets
// the demuxer has read for it and not yet decoded, its decoder and converters, and the samples
// decoded and not yet handed out. Times are in 100-ns units, less the reader's time offset.
class MfSourceStream
{
public:
    // pictureThreads: a picture decoder's threads.
    MfSourceStream(AVStream* stream, LONGLONG timeOffset, bool videoProcessing, bool advancedVideoProcessing,
                   int pictureThreads);
    MfSourceStream(const MfSourceStream&) = delete;
    MfSourceStream& operator=(const MfSourceStream&) = delete;

    HRESULT initialize();

    int index() const;
    const GUID& majorType() const { return m_majorType; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    HRESULT copyNativeType(IMFMediaType** type) const;
    HRESULT copyCurrentType(IMFMediaType** type) const;
    // Decoded video (YUY2, NV12; RGB32 and ARGB32 with video processing; another frame size with
    // advanced video processing), decoded audio (PCM of 8, 16, 24 or 32 bits, or 32-bit float,
    // at any channel count and rate) or the native compressed type.
    HRESULT setCurrentType(IMFMediaType* type);

    void queuePacket(PacketHandle packet);
    bool hasQueuedPacket() const { return !m_packets.empty(); }
    // The first queued packet's decoding time, or with presentation its presentation time.
    LONGLONG queuedPacketTime(bool presentation = false) const;
    // A decoded sound stream whose first queued packet reaches past time and is not the stream's
    // first: its decoder needs the packet before. Gives a time stamp to seek the stream to for it.
    bool needsPacketBefore(LONGLONG time, int64_t* timestamp) const;
    // Decoded sound that ends by time is not handed out, until the first that does not.
    void dropSoundBefore(LONGLONG time) { m_dropSoundBefore = time; }
    // Drops queued packets up to the first key packet; true when one is first in the queue.
    bool discardUntilKeyPacket();
    // Decodes the first queued packet into ready samples.
    HRESULT processQueuedPacket();
    // The demuxer has nothing more: delivers what the decoder still holds and ends the stream.
    HRESULT finish();
    bool hasReadySample() const { return !m_ready.empty(); }
    LONGLONG readySampleTime() const;
    IMFSample* takeReadySample();
    // Finished and every sample handed out.
    bool isFinished() const { return m_finished; }
    bool isAtEnd() const { return m_finished && m_ready.empty(); }
    bool endReported() const { return m_endReported; }
    void setEndReported() { m_endReported = true; }
    // Drops queued packets and ready samples and empties the decoder (after a seek or flush).
    void reset();
    // The packets the decoder refused and the pictures it concealed damage in since the reset.
    UINT32 concealed() const;

private:
    enum class Output
    {
        Compressed,
        Picture,
        Sound,
    };

    HRESULT checkPicture(IMFMediaType* type, REFGUID subtype, AVPixelFormat* format, UINT32* width,
                         UINT32* height) const;
    HRESULT checkSound(IMFMediaType* type, REFGUID subtype, AVSampleFormat* format, UINT32* channels,
                       UINT32* rate, UINT32* bits) const;
    HRESULT openDecoder();
    HRESULT completePictureType(IMFMediaType* type);
    HRESULT completeSoundType(IMFMediaType* type);
    HRESULT decode(const AVPacket* packet);
    HRESULT emitCompressed(const AVPacket* packet);
    // The decoded picture (null at the end) through the deinterlacer: the pictures it has ready.
    HRESULT deliverPictures(AVFrame* frame);
    HRESULT emitPicture(const AVFrame* frame);
    // frame null: what the converter still holds.
    HRESULT emitSound(const AVFrame* frame);
    HRESULT makeSample(ComPtr<IMFMediaBuffer> buffer, LONGLONG time, LONGLONG duration, bool cleanPoint);
    LONGLONG toTime(int64_t timestamp) const;
    LONGLONG toDuration(int64_t duration) const;
    void releaseDecoder();

    AVStream* m_stream;
    LONGLONG m_timeOffset;
    bool m_videoProcessing;
    bool m_advancedVideoProcessing;
    int m_pictureThreads;
    GUID m_majorType{};
    bool m_selected = false;
    ComPtr<IMFMediaType> m_nativeType;
    ComPtr<IMFMediaType> m_currentType;
    Output m_output = Output::Compressed;

    DecoderHandle m_decoder;
    FrameHandle m_frame;
    std::unique_ptr<Deinterlacer> m_deinterlacer;
    // Packets the decoder refused and pictures it concealed damage in, since the last reset.
    int m_concealed = 0;
    PictureConverter m_pictures;
    SoundConverter m_sounds;
    QByteArray m_sound;

    DWORD m_fourcc = 0;
    AVPixelFormat m_pixelFormat = AV_PIX_FMT_NONE;
    UINT32 m_width = 0;
    UINT32 m_height = 0;
    AVSampleFormat m_sampleFormat = AV_SAMPLE_FMT_NONE;
    UINT32 m_channels = 0;
    UINT32 m_rate = 0;
    UINT32 m_bits = 0;
    LONGLONG m_frameDuration = 0;

    std::deque<PacketHandle> m_packets;
    std::deque<ComPtr<IMFSample>> m_ready;
    LONGLONG m_nextTime = 0;
    LONGLONG m_dropSoundBefore = LLONG_MIN;
    bool m_finished = false;
    bool m_endReported = false;
};

} // namespace Velora
