#pragma once

#include "platform/mf/MFObjects.h"

#include <memory>

namespace Velora {

// Holds one reference to a COM-style object and releases it when it goes, as the Windows
// SDK's smart pointers do. &pointer hands out the slot for a creating call (releasing what was
// held).
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    // Takes over the reference the caller holds (a new object's first one).
    explicit ComPtr(T* pointer) : m_pointer(pointer) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_pointer(other.Detach()) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Reset();
            m_pointer = other.Detach();
        }
        return *this;
    }
    ~ComPtr() { Reset(); }

    // A second reference to an object someone else holds.
    static ComPtr share(T* pointer)
    {
        if (pointer)
            pointer->AddRef();
        return ComPtr(pointer);
    }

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
    // Hands the caller a reference of its own (null when none is held).
    template <class U> void CopyTo(U** out) const
    {
        *out = m_pointer;
        if (m_pointer)
            m_pointer->AddRef();
    }

private:
    T* m_pointer = nullptr;
};

} // namespace Velora
