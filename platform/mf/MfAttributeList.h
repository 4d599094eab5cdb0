#pragma once

#include "platform/mf/MFObjects.h"

namespace Velora {

// A run of attribute settings on a store or a media type, in order; the first failing call ends
// it and is the run's result.
class MfAttributeList
{
public:
    // A null target fails the run with E_POINTER.
    explicit MfAttributeList(IMFAttributes* target) : m_target(target), m_result(target ? S_OK : E_POINTER) {}

    MfAttributeList& guid(REFGUID key, REFGUID value);
    MfAttributeList& uint32(REFGUID key, UINT32 value);
    // Two 32-bit values in one 64-bit attribute, the first in the high half (sizes, ratios).
    MfAttributeList& pair(REFGUID key, UINT32 high, UINT32 low);
    HRESULT result() const { return m_result; }

private:
    IMFAttributes* m_target;
    HRESULT m_result;
};

} // namespace Velora
