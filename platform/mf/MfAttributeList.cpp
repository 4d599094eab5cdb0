/*
 * Chains attribute calls on one target: each setter runs only while m_result is a success and
 * stores its own result there. After a failure the remaining setters do nothing, and attributes
 * already set stay set.
 */
#include "platform/mf/MfAttributeList.h"

#include "platform/mf/MFApi.h"

namespace Velora {

MfAttributeList& MfAttributeList::guid(REFGUID key, REFGUID value)
{
    if (SUCCEEDED(m_result))
        m_result = m_target->SetGUID(key, value);
    return *this;
}

MfAttributeList& MfAttributeList::uint32(REFGUID key, UINT32 value)
{
    if (SUCCEEDED(m_result))
        m_result = m_target->SetUINT32(key, value);
    return *this;
}

MfAttributeList& MfAttributeList::pair(REFGUID key, UINT32 high, UINT32 low)
{
    if (SUCCEEDED(m_result))
        m_result = MFSetAttribute2UINT32asUINT64(m_target, key, high, low);
    return *this;
}

} // namespace Velora
