#include "platform/mf/MFApi.h"

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/Mf2DBuffer.h"
#include "platform/mf/MfAttributeList.h"
#include "platform/mf/MfAttributes.h"
#include "platform/mf/MfMediaType.h"
#include "platform/mf/MfSample.h"

namespace Velora {

namespace {

template <class Object, class Interface> HRESULT createObject(Interface** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) Object;
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The attribute read by get, or defaultValue when there is none of that type.
template <class T>
T valueOr(IMFAttributes* attributes, HRESULT (IMFAttributes::*get)(REFGUID, T*), REFGUID key, T defaultValue)
{
    T value = defaultValue;
    if (!attributes || FAILED((attributes->*get)(key, &value)))
        return defaultValue;
    return value;
}

} // namespace

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32)
{
    return createObject<MfAttributes>(attributes);
}

HRESULT MFCreateMediaType(IMFMediaType** mediaType)
{
    return createObject<MfMediaType>(mediaType);
}

HRESULT MFCreateVideoMediaTypeFromSubtype(const GUID* subtype, IMFVideoMediaType** mediaType)
{
    if (!subtype)
        return E_POINTER;
    if (!mediaType)
        return E_POINTER;
    ComPtr<IMFVideoMediaType> made;
    HRESULT hr = createObject<MfMediaType>(&made);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(made)
                 .guid(MF_MT_MAJOR_TYPE, MFMediaType_Video)
                 .guid(MF_MT_SUBTYPE, *subtype)
                 .result();
    *mediaType = SUCCEEDED(hr) ? made.Detach() : nullptr;
    return hr;
}

HRESULT MFCreateSample(IMFSample** sample)
{
    return createObject<MfSample>(sample);
}

HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer)
{
    return createMemoryBuffer<MfMemoryBuffer>(buffer, maxLength);
}

HRESULT MFGetStrideForBitmapInfoHeader(DWORD fourcc, DWORD width, LONG* stride)
{
    if (!stride)
        return E_POINTER;
    const uint64_t w = width;
    uint64_t bytes = 0;
    if (fourcc == MFVideoFormat_YUY2.Data1)
        bytes = (w + 1) / 2 * 4;
    else if (fourcc == MFVideoFormat_NV12.Data1)
        bytes = w;
    else if (fourcc == MFVideoFormat_RGB32.Data1 || fourcc == MFVideoFormat_ARGB32.Data1)
        bytes = w * 4;
    else
        return MF_E_INVALIDMEDIATYPE;
    if (bytes > 0x7FFFFFFF)
        return E_INVALIDARG;
    *stride = LONG(bytes);
    return S_OK;
}

HRESULT MFCreate2DMediaBuffer(DWORD width, DWORD height, DWORD fourcc, BOOL bottomUp, IMFMediaBuffer** buffer)
{
    if (bottomUp) {
        if (buffer)
            *buffer = nullptr;
        return E_INVALIDARG;
    }
    return Mf2DBuffer::create(width, height, fourcc, true, buffer);
}

HRESULT MFCopyImage(BYTE* destination, LONG destinationStride, const BYTE* source, LONG sourceStride,
                    DWORD widthInBytes, DWORD lines)
{
    if (!destination || !source)
        return E_POINTER;
    for (DWORD line = 0; line < lines; ++line)
        std::memcpy(destination + ptrdiff_t(line) * destinationStride,
                    source + ptrdiff_t(line) * sourceStride, widthInBytes);
    return S_OK;
}

UINT32 MFGetAttributeUINT32(IMFAttributes* attributes, REFGUID key, UINT32 defaultValue)
{
    return valueOr(attributes, &IMFAttributes::GetUINT32, key, defaultValue);
}

UINT64 MFGetAttributeUINT64(IMFAttributes* attributes, REFGUID key, UINT64 defaultValue)
{
    return valueOr(attributes, &IMFAttributes::GetUINT64, key, defaultValue);
}

double MFGetAttributeDouble(IMFAttributes* attributes, REFGUID key, double defaultValue)
{
    return valueOr(attributes, &IMFAttributes::GetDouble, key, defaultValue);
}

HRESULT MFGetAttribute2UINT32asUINT64(IMFAttributes* attributes, REFGUID key, UINT32* high, UINT32* low)
{
    if (!attributes || !high || !low)
        return E_POINTER;
    UINT64 packed = 0;
    const HRESULT hr = attributes->GetUINT64(key, &packed);
    if (SUCCEEDED(hr))
        Unpack2UINT32AsUINT64(packed, high, low);
    return hr;
}

HRESULT MFSetAttribute2UINT32asUINT64(IMFAttributes* attributes, REFGUID key, UINT32 high, UINT32 low)
{
    if (!attributes)
        return E_POINTER;
    return attributes->SetUINT64(key, Pack2UINT32AsUINT64(high, low));
}

} // namespace Velora
