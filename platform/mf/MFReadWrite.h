#pragma once

// The source reader of mfreadwrite.h: synchronous reading of the streams of a local media file.
#include "platform/mf/MFObjects.h"

namespace Velora {

constexpr DWORD MF_SOURCE_READER_INVALID_STREAM_INDEX = 0xFFFFFFFF;
constexpr DWORD MF_SOURCE_READER_ALL_STREAMS = 0xFFFFFFFE;
constexpr DWORD MF_SOURCE_READER_ANY_STREAM = 0xFFFFFFFE;
constexpr DWORD MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFD;
constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFC;
constexpr DWORD MF_SOURCE_READER_MEDIASOURCE = 0xFFFFFFFF;

// Flags ReadSample reports.
enum MF_SOURCE_READER_FLAG
{
    MF_SOURCE_READERF_ERROR = 0x00000001,
    MF_SOURCE_READERF_ENDOFSTREAM = 0x00000002,
    MF_SOURCE_READERF_NEWSTREAM = 0x00000004,
    MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED = 0x00000010,
    MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 0x00000020,
    MF_SOURCE_READERF_STREAMTICK = 0x00000100,
    MF_SOURCE_READERF_ALLEFFECTSREMOVED = 0x00000200,
};

// Flags ReadSample takes.
enum MF_SOURCE_READER_CONTROL_FLAG
{
    MF_SOURCE_READER_CONTROLF_DRAIN = 0x00000001,
};

// Bits of MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS.
enum MFMEDIASOURCE_CHARACTERISTICS
{
    MFMEDIASOURCE_IS_LIVE = 0x1,
    MFMEDIASOURCE_CAN_SEEK = 0x2,
    MFMEDIASOURCE_CAN_PAUSE = 0x4,
    MFMEDIASOURCE_HAS_SLOW_SEEK = 0x8,
};

struct IMFSourceReader : IUnknown
{
    VELORA_MF_INTERFACE(IMFSourceReader, IUnknown, 0x70ae66f2, 0xc809, 0x4e4f, 0x89, 0x15, 0xbd, 0xcb, 0x40,
                        0x6b, 0x79, 0x93)
    virtual HRESULT GetStreamSelection(DWORD streamIndex, BOOL* selected) = 0;
    virtual HRESULT SetStreamSelection(DWORD streamIndex, BOOL selected) = 0;
    // A copy of the stream's native type; the stand-in offers one native type per stream.
    virtual HRESULT GetNativeMediaType(DWORD streamIndex, DWORD mediaTypeIndex, IMFMediaType** mediaType) = 0;
    virtual HRESULT GetCurrentMediaType(DWORD streamIndex, IMFMediaType** mediaType) = 0;
    virtual HRESULT SetCurrentMediaType(DWORD streamIndex, DWORD* reserved, IMFMediaType* mediaType) = 0;
    // Positions every stream at the key frame at or before the time (100-ns units, VT_I8, time
    // format GUID_NULL); what was read ahead is discarded.
    virtual HRESULT SetCurrentPosition(REFGUID timeFormat, REFPROPVARIANT position) = 0;
    virtual HRESULT ReadSample(DWORD streamIndex, DWORD controlFlags, DWORD* actualStreamIndex,
                               DWORD* streamFlags, LONGLONG* timestamp, IMFSample** sample) = 0;
    virtual HRESULT Flush(DWORD streamIndex) = 0;
    virtual HRESULT GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID riid, LPVOID* object) = 0;
    virtual HRESULT GetPresentationAttribute(DWORD streamIndex, REFGUID attribute, PROPVARIANT* value) = 0;
};

// Opens a local regular file (a path, or a "file:" URL); network schemes, devices and pipes are
// refused. Attributes read: MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING and
// MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING (the others are accepted and have no effect).
HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes* attributes, IMFSourceReader** reader);

} // namespace Velora
