#pragma once

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MfBlockPool.h"
#include "platform/mf/MfObject.h"

#include <cstring>
#include <new>

namespace Velora {

// The IMFMediaBuffer part of a buffer in system memory (Base implements the reference counting).
// The memory is 64-byte aligned and owned by the buffer, and comes from and goes back to
// MfBlockPool; it is zero-filled unless the maker overwrites it at once (decoded pictures). 64
// bytes more than asked for follow it, since FFmpeg's scaler writes past the end of the rows it
// fills.
template <class Base> class MfMemoryBufferImpl : public Base
{
public:
    explicit MfMemoryBufferImpl(DWORD maxLength, bool zeroed = true)
        : m_data(MfBlockPool::take(blockBytes(maxLength))), m_maxLength(maxLength)
    {
        if (m_data && zeroed)
            std::memset(m_data, 0, maxLength);
    }
    ~MfMemoryBufferImpl() override { MfBlockPool::give(m_data, blockBytes(m_maxLength)); }

    bool isAllocated() const { return m_data != nullptr; }

    HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = m_data;
        if (maxLength)
            *maxLength = m_maxLength;
        if (currentLength)
            *currentLength = m_currentLength;
        return S_OK;
    }
    HRESULT Unlock() override { return S_OK; }
    HRESULT GetCurrentLength(DWORD* length) override
    {
        if (!length)
            return E_POINTER;
        *length = m_currentLength;
        return S_OK;
    }
    HRESULT SetCurrentLength(DWORD length) override
    {
        if (length > m_maxLength)
            return E_INVALIDARG;
        m_currentLength = length;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* length) override
    {
        if (!length)
            return E_POINTER;
        *length = m_maxLength;
        return S_OK;
    }

protected:
    static size_t blockBytes(DWORD maxLength) { return size_t(maxLength) + 64; }

    BYTE* m_data;
    DWORD m_maxLength;
    DWORD m_currentLength = 0;
};

// A one-dimensional buffer (MFCreateMemoryBuffer).
using MfMemoryBuffer = MfMemoryBufferImpl<MfObject<IMFMediaBuffer>>;

// Makes a buffer of Buffer with the arguments; E_OUTOFMEMORY when its memory cannot be had.
template <class Buffer, class... Arguments>
HRESULT createMemoryBuffer(IMFMediaBuffer** out, Arguments... arguments)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<Buffer> buffer(new (std::nothrow) Buffer(arguments...));
    if (!buffer || !buffer->isAllocated())
        return E_OUTOFMEMORY;
    *out = buffer.Detach();
    return S_OK;
}

} // namespace Velora
