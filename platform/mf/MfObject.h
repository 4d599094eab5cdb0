#pragma once

#include "platform/mf/MFError.h"
#include "platform/mf/MFObjects.h"

#include <atomic>

namespace Velora {

// The reference counting and interface queries every stand-in object shares. Interfaces lists
// the interfaces the object implements; QueryInterface also answers their base interfaces.
// Objects start with one reference, which the creating function hands to its caller.
template <class... Interfaces> class MfObject : public Interfaces...
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        (void)(... || find<Interfaces>(riid, object));
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    MfObject() = default;
    ~MfObject() override = default;

private:
    template <class Interface> bool find(REFIID riid, void** object)
    {
        if (!answers<Interface>(riid))
            return false;
        *object = static_cast<Interface*>(this);
        return true;
    }
    template <class Interface> static bool answers(REFIID riid)
    {
        if (riid == Interface::iid())
            return true;
        if constexpr (std::is_void_v<typename Interface::Base>)
            return false;
        else
            return answers<typename Interface::Base>(riid);
    }

    std::atomic<ULONG> m_references{1};
};

} // namespace Velora
