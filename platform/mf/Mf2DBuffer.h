#pragma once

#include "platform/mf/MfMemoryBuffer.h"

namespace Velora {

// A picture buffer of `lines` rows of `pitch` bytes, top row first, that also answers for
// IMF2DBuffer (MFCreate2DMediaBuffer). Its rows are contiguous, so Lock and Lock2D see the same
// bytes; its current length starts at the full picture.
class Mf2DBuffer : public MfMemoryBufferImpl<MfObject<IMFMediaBuffer, IMF2DBuffer>>
{
public:
    Mf2DBuffer(LONG pitch, DWORD lines, bool zeroed = true);

    // A buffer for a width x height picture of YUY2, NV12, RGB32 or ARGB32 (fourcc as the
    // subtype GUID's first field); zeroed false leaves the bytes for the caller to fill.
    static HRESULT create(DWORD width, DWORD height, DWORD fourcc, bool zeroed, IMFMediaBuffer** buffer);

    HRESULT Lock2D(BYTE** scanline0, LONG* pitch) override;
    HRESULT Unlock2D() override;
    HRESULT GetScanline0AndPitch(BYTE** scanline0, LONG* pitch) override;
    HRESULT IsContiguousFormat(BOOL* contiguous) override;
    HRESULT GetContiguousLength(DWORD* length) override;
    HRESULT ContiguousCopyTo(BYTE* destination, DWORD destinationLength) override;
    HRESULT ContiguousCopyFrom(const BYTE* source, DWORD sourceLength) override;

private:
    LONG m_pitch;
    int m_locks2D = 0;
};

} // namespace Velora
