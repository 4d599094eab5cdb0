/*
 * Lays a picture out as one run of rows in the memory buffer it derives from, so the 2D calls hand
 * out that memory directly and the contiguous copies are a single memcpy. create works out pitch
 * and row count from the format and checks the size before it allocates.
 */
#include "platform/mf/Mf2DBuffer.h"

#include "platform/mf/MFApi.h"
#include "platform/mf/MFGuids.h"

namespace Velora {

Mf2DBuffer::Mf2DBuffer(LONG pitch, DWORD lines, bool zeroed)
    : MfMemoryBufferImpl(DWORD(pitch) * lines, zeroed), m_pitch(pitch)
{
    // The picture counts as filled from the start, even if its bytes were not zeroed.
    m_currentLength = m_maxLength;
}

HRESULT Mf2DBuffer::create(DWORD width, DWORD height, DWORD fourcc, bool zeroed, IMFMediaBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    LONG pitch = 0;
    const HRESULT hr = MFGetStrideForBitmapInfoHeader(fourcc, width, &pitch);
    if (FAILED(hr))
        return hr;
    // NV12 adds half as many rows for chroma, rounded up: height 1080 gives 1620 lines, height 5
    // gives 8.
    const uint64_t lines = fourcc == MFVideoFormat_NV12.Data1 ? uint64_t(height) + (height + 1) / 2 : height;
    // Multiplied in 64 bits, as the constructor computes the same product in a DWORD.
    if (uint64_t(pitch) * lines > 0x7FFFFFFF)
        return E_INVALIDARG;
    return createMemoryBuffer<Mf2DBuffer>(buffer, pitch, DWORD(lines), zeroed);
}

HRESULT Mf2DBuffer::Lock2D(BYTE** scanline0, LONG* pitch)
{
    if (!scanline0 || !pitch)
        return E_POINTER;
    // Locks are counted and do not exclude each other; each needs its own Unlock2D.
    ++m_locks2D;
    *scanline0 = m_data;
    *pitch = m_pitch;
    return S_OK;
}

HRESULT Mf2DBuffer::Unlock2D()
{
    if (m_locks2D == 0)
        return MF_E_INVALIDREQUEST;
    --m_locks2D;
    return S_OK;
}

HRESULT Mf2DBuffer::GetScanline0AndPitch(BYTE** scanline0, LONG* pitch)
{
    if (!scanline0 || !pitch)
        return E_POINTER;
    // The pointer is given only while a Lock2D is outstanding.
    if (m_locks2D == 0)
        return MF_E_INVALIDREQUEST;
    *scanline0 = m_data;
    *pitch = m_pitch;
    return S_OK;
}

HRESULT Mf2DBuffer::IsContiguousFormat(BOOL* contiguous)
{
    if (!contiguous)
        return E_POINTER;
    *contiguous = TRUE;
    return S_OK;
}

HRESULT Mf2DBuffer::GetContiguousLength(DWORD* length)
{
    return GetMaxLength(length);
}

HRESULT Mf2DBuffer::ContiguousCopyTo(BYTE* destination, DWORD destinationLength)
{
    if (!destination)
        return E_POINTER;
    if (destinationLength < m_maxLength)
        return MF_E_BUFFERTOOSMALL;
    std::memcpy(destination, m_data, m_maxLength);
    return S_OK;
}

HRESULT Mf2DBuffer::ContiguousCopyFrom(const BYTE* source, DWORD sourceLength)
{
    if (!source)
        return E_POINTER;
    // A longer source is fine; only the picture's size is copied.
    if (sourceLength < m_maxLength)
        return E_INVALIDARG;
    std::memcpy(m_data, source, m_maxLength);
    return S_OK;
}

} // namespace Velora
