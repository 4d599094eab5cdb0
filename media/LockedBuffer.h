#pragma once

#include "platform/WinTypes.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFObjects.h"

#include <cstddef>

namespace Velora {

// Locks a sample's contiguous buffer as a picture (IMF2DBuffer) when it offers that, else as
// plain memory; unlocks when it goes out of scope.
class LockedBuffer
{
public:
    // The reason a lock failed, for the caller's message.
    enum class Failure
    {
        None,
        Lock2D,
        Lock,
    };

    LockedBuffer(IMFMediaBuffer* buffer, LONG defaultStride, HRESULT* queryResult);
    ~LockedBuffer();
    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;

    Failure failure() const { return m_failure; }
    bool isPicture() const { return m_picture != nullptr; }
    const unsigned char* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    LONG stride() const { return m_stride; }

private:
    IMFMediaBuffer* m_buffer;
    ComPtr<IMF2DBuffer> m_picture;
    BYTE* m_bytes = nullptr;
    size_t m_length = 0;
    LONG m_stride = 0;
    Failure m_failure = Failure::None;
};

} // namespace Velora
