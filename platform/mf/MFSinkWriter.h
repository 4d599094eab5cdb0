#pragma once

// The sink writer of mfreadwrite.h: H.264 and AAC streams written into a QuickTime file.
#include "platform/mf/MFObjects.h"

namespace Velora {

struct IMFByteStream;

struct MF_SINK_WRITER_STATISTICS;

struct IMFSinkWriter : IUnknown
{
    VELORA_MF_INTERFACE(IMFSinkWriter, IUnknown, 0x3137f1cd, 0xfe5e, 0x4805, 0xa5, 0xd8, 0xfb, 0x47, 0x74,
                        0x48, 0xcb, 0x3d)
    // The stream's index is the count of streams added before it. Video must be H.264 of an even
    // size and a frame rate, audio AAC; other major types are kept as streams that take no samples.
    virtual HRESULT AddStream(IMFMediaType* targetMediaType, DWORD* streamIndex) = 0;
    // Video input is packed YUY2 of the output size (MF_MT_VIDEO_NOMINAL_RANGE 1 for full range),
    // audio input 16-bit PCM. The encoding parameters read are CODECAPI_AVEncCommonRateControlMode,
    // CODECAPI_AVEncCommonQuality and CODECAPI_AVEncCommonQualityVsSpeed.
    virtual HRESULT SetInputMediaType(DWORD streamIndex, IMFMediaType* inputMediaType,
                                      IMFAttributes* encodingParameters) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) = 0;
    virtual HRESULT SendStreamTick(DWORD streamIndex, LONGLONG timestamp) = 0;
    virtual HRESULT PlaceMarker(DWORD streamIndex, LPVOID context) = 0;
    virtual HRESULT NotifyEndOfSegment(DWORD streamIndex) = 0;
    virtual HRESULT Flush(DWORD streamIndex) = 0;
    virtual HRESULT Finalize() = 0;
    virtual HRESULT GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID riid, LPVOID* object) = 0;
    virtual HRESULT GetStatistics(DWORD streamIndex, MF_SINK_WRITER_STATISTICS* statistics) = 0;
};

// Creates the file at once (a path, or a "file:" URL). A byte stream is not supported. The
// attribute MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS is accepted and has no effect.
HRESULT MFCreateSinkWriterFromURL(LPCWSTR outputURL, IMFByteStream* byteStream, IMFAttributes* attributes,
                                  IMFSinkWriter** sinkWriter);

} // namespace Velora
