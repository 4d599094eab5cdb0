/*
 * Locks a media buffer for as long as the object lives, through IMF2DBuffer with the pitch it
 * reports, or through plain Lock with the caller's default stride.
 */
#include "media/LockedBuffer.h"

#include "platform/mf/MFObjects.h"

namespace Velora {

LockedBuffer::LockedBuffer(IMFMediaBuffer* buffer, LONG defaultStride, HRESULT* queryResult)
    : m_buffer(buffer)
{
    *queryResult = buffer->QueryInterface(IID_PPV_ARGS(&m_picture));
    if (SUCCEEDED(*queryResult)) {
        if (FAILED(m_picture->Lock2D(&m_bytes, &m_stride)))
            m_failure = Failure::Lock2D;
        DWORD length = 0;
        buffer->GetCurrentLength(&length);
        m_length = length;
    } else {
        DWORD length = 0;
        if (FAILED(buffer->Lock(&m_bytes, nullptr, &length)))
            m_failure = Failure::Lock;
        m_length = length;
        m_stride = defaultStride;
    }
    // A null pointer marks a lock that was not obtained, so the destructor unlocks only after
    // success.
    if (m_failure != Failure::None)
        m_bytes = nullptr;
}

LockedBuffer::~LockedBuffer()
{
    if (m_bytes)
        m_picture ? m_picture->Unlock2D() : m_buffer->Unlock();
}

} // namespace Velora
