#pragma once

// The object factories and attribute helpers of mfapi.h.
#include "platform/mf/MFObjects.h"

namespace Velora {

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
HRESULT MFCreateMediaType(IMFMediaType** mediaType);
// A video media type with major type video and the given subtype.
HRESULT MFCreateVideoMediaTypeFromSubtype(const GUID* subtype, IMFVideoMediaType** mediaType);
HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);
// A picture buffer for the uncompressed formats YUY2, NV12, RGB32 and ARGB32 (fourcc as the
// subtype GUID's first field); top-down only.
HRESULT MFCreate2DMediaBuffer(DWORD width, DWORD height, DWORD fourcc, BOOL bottomUp,
                              IMFMediaBuffer** buffer);
// Row bytes of one picture row of those formats (for NV12 the luma row).
HRESULT MFGetStrideForBitmapInfoHeader(DWORD fourcc, DWORD width, LONG* stride);
HRESULT MFCopyImage(BYTE* destination, LONG destinationStride, const BYTE* source, LONG sourceStride,
                    DWORD widthInBytes, DWORD lines);

inline UINT64 Pack2UINT32AsUINT64(UINT32 high, UINT32 low)
{
    return UINT64(high) << 32 | low;
}
inline void Unpack2UINT32AsUINT64(UINT64 packed, UINT32* high, UINT32* low)
{
    *high = UINT32(packed >> 32);
    *low = UINT32(packed);
}

UINT32 MFGetAttributeUINT32(IMFAttributes* attributes, REFGUID key, UINT32 defaultValue);
UINT64 MFGetAttributeUINT64(IMFAttributes* attributes, REFGUID key, UINT64 defaultValue);
double MFGetAttributeDouble(IMFAttributes* attributes, REFGUID key, double defaultValue);
// Two 32-bit values kept as one 64-bit attribute, the first in the high half.
HRESULT MFGetAttribute2UINT32asUINT64(IMFAttributes* attributes, REFGUID key, UINT32* high, UINT32* low);
HRESULT MFSetAttribute2UINT32asUINT64(IMFAttributes* attributes, REFGUID key, UINT32 high, UINT32 low);
inline HRESULT MFGetAttributeSize(IMFAttributes* attributes, REFGUID key, UINT32* width, UINT32* height)
{
    return MFGetAttribute2UINT32asUINT64(attributes, key, width, height);
}
inline HRESULT MFSetAttributeSize(IMFAttributes* attributes, REFGUID key, UINT32 width, UINT32 height)
{
    return MFSetAttribute2UINT32asUINT64(attributes, key, width, height);
}
inline HRESULT MFGetAttributeRatio(IMFAttributes* attributes, REFGUID key, UINT32* numerator,
                                   UINT32* denominator)
{
    return MFGetAttribute2UINT32asUINT64(attributes, key, numerator, denominator);
}
inline HRESULT MFSetAttributeRatio(IMFAttributes* attributes, REFGUID key, UINT32 numerator,
                                   UINT32 denominator)
{
    return MFSetAttribute2UINT32asUINT64(attributes, key, numerator, denominator);
}

} // namespace Velora
