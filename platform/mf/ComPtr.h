#pragma once

#include "platform/mf/MFObjects.h"

namespace Velora {

// Holds one reference to a COM-style object and releases it when it goes, as the Windows
// SDK's smart pointers do. &pointer hands out the slot for a creating call (releasing what was
// held).
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }

    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    operator T*() const { return m_pointer; }
    T** operator&()
    {
        Reset();
        return &m_pointer;
    }
    void Reset() { SafeRelease(&m_pointer); }
    // Hands the reference over to the caller.
    T* Detach()
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }

private:
    T* m_pointer = nullptr;
};

} // namespace Velora
