#pragma once

#include "libav/AVHandle.h"
#include "platform/WinTypes.h"

#include <QByteArray>

struct AVFormatContext;
struct AVStream;

namespace Velora {

// One encoded stream of the sink writer: an FFmpeg encoder whose packets go to the muxer.
// Everything but the constructor runs on the writer's encoding thread.
class MFSinkStreamEncoder
{
public:
    explicit MFSinkStreamEncoder(AVFormatContext* muxer);
    virtual ~MFSinkStreamEncoder() = default;
    MFSinkStreamEncoder(const MFSinkStreamEncoder&) = delete;
    MFSinkStreamEncoder& operator=(const MFSinkStreamEncoder&) = delete;

    // Encodes one input sample; time and duration are in 100-ns units, video samples come with
    // their frame number.
    virtual HRESULT encode(const QByteArray& data, LONGLONG time, LONGLONG duration,
                           LONGLONG frameNumber) = 0;
    // Drains the encoder into the file.
    virtual HRESULT flush();

    // The result code of an FFmpeg error, as Windows names a full disk or a file too large.
    static HRESULT resultOf(int error);

protected:
    // Opens m_context and gives the muxer a stream with its parameters.
    HRESULT openCodec(const char* what);
    // Sends a frame (null drains) and writes every packet the encoder hands back.
    HRESULT sendFrame(AVFrame* frame);
    // Writes an encoded packet to the file: by default at its encoder times in the stream's
    // time base.
    virtual HRESULT writePacket(AVPacket* packet);
    // Writes a packet whose times are the stream's.
    HRESULT muxPacket(AVPacket* packet);
    static HRESULT failure(const char* what, int error);

    AVFormatContext* m_muxer;
    EncoderHandle m_context;
    AVStream* m_stream = nullptr;
    PacketHandle m_packet;
};

} // namespace Velora
