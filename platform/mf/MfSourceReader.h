#pragma once

#include "libav/AVHandle.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MfObject.h"

#include <QMutex>

#include <memory>
#include <vector>

namespace Velora {

class MfSourceStream;

// The stand-in source reader over one FFmpeg demuxer. Its streams are the file's streams in
// file order. Reading one stream queues the packets the demuxer meets for the other selected
// streams, so video and audio can be read independently; packets of deselected streams are
// dropped. Times are rebased so that the presentation (the first video stream, where there is
// one) starts at 0.
class MfSourceReader : public MfObject<IMFSourceReader>
{
public:
    static HRESULT create(const QString& path, IMFAttributes* attributes, IMFSourceReader** reader);

    HRESULT GetStreamSelection(DWORD streamIndex, BOOL* selected) override;
    HRESULT SetStreamSelection(DWORD streamIndex, BOOL selected) override;
    HRESULT GetNativeMediaType(DWORD streamIndex, DWORD mediaTypeIndex, IMFMediaType** mediaType) override;
    HRESULT GetCurrentMediaType(DWORD streamIndex, IMFMediaType** mediaType) override;
    HRESULT SetCurrentMediaType(DWORD streamIndex, DWORD* reserved, IMFMediaType* mediaType) override;
    HRESULT SetCurrentPosition(REFGUID timeFormat, REFPROPVARIANT position) override;
    HRESULT ReadSample(DWORD streamIndex, DWORD controlFlags, DWORD* actualStreamIndex, DWORD* streamFlags,
                       LONGLONG* timestamp, IMFSample** sample) override;
    HRESULT Flush(DWORD streamIndex) override;
    HRESULT GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID riid, LPVOID* object) override;
    HRESULT GetPresentationAttribute(DWORD streamIndex, REFGUID attribute, PROPVARIANT* value) override;

private:
    MfSourceReader() = default;
    ~MfSourceReader() override;

    HRESULT open(const QString& path, IMFAttributes* attributes);
    // The stream a selector names (an index, or the first video or audio stream); null with
    // MF_E_INVALIDSTREAMNUMBER.
    MfSourceStream* stream(DWORD selector) const;
    HRESULT copyType(DWORD streamIndex, bool native, IMFMediaType** mediaType) const;
    // The stand-in's own attributes of one stream (its length), as GetPresentationAttribute gives them.
    HRESULT streamAttribute(const MfSourceStream* stream, REFGUID attribute, PROPVARIANT* value) const;
    // Reads one packet into its stream's queue; false at the end of the file.
    bool readPacket();
    HRESULT readStream(MfSourceStream* stream, DWORD* flags, LONGLONG* timestamp, IMFSample** sample);
    HRESULT readAnyStream(DWORD* actualStreamIndex, DWORD* flags, LONGLONG* timestamp, IMFSample** sample);
    MfSourceStream* firstVideoToDecode() const;
    HRESULT seek(LONGLONG time);
    // Seeks the demuxer to target (by the sound stream soundIndex at soundTimestamp, in its own
    // time base, where one is given) and then, for video, back until the key frame the decoder
    // starts from is not later than time. S_FALSE: the seek by the sound landed after it.
    HRESULT seekVideo(LONGLONG time, LONGLONG target, DWORD soundIndex = DWORD(-1),
                      int64_t soundTimestamp = 0);
    bool seekDemuxer(LONGLONG time);

    mutable QMutex m_mutex;
    // Freed after the streams, whose decoders were opened from its streams.
    FormatHandle m_format;
    PacketHandle m_packet;
    std::vector<std::unique_ptr<MfSourceStream>> m_streams;
    LONGLONG m_timeOffset = 0;
    bool m_demuxerAtEnd = false;
};

} // namespace Velora
