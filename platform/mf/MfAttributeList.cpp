#include "platform/mf/MfAttributeList.h"

#include "platform/mf/MFApi.h"
#include "platform/mf/ComPtr.h"

namespace Velora {

HRESULT MfAttributeList::set(IMFAttributes* target, std::initializer_list<Item> items)
{
    if (!target)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (const Item& item : items) {
        switch (item.kind) {
        case Item::Kind::Value:
            hr = target->SetUINT32(*item.key, item.value);
            break;
        case Item::Kind::Guid:
            hr = target->SetGUID(*item.key, *item.guid);
            break;
        case Item::Kind::Pair:
            hr = MFSetAttribute2UINT32asUINT64(target, *item.key, item.value, item.second);
            break;
        }
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT MfAttributeList::createAttributes(IMFAttributes** attributes, std::initializer_list<Item> items)
{
    if (!attributes)
        return E_POINTER;
    ComPtr<IMFAttributes> made;
    HRESULT hr = MFCreateAttributes(&made, UINT32(items.size()));
    if (SUCCEEDED(hr))
        hr = set(made, items);
    *attributes = SUCCEEDED(hr) ? made.Detach() : nullptr;
    return hr;
}

HRESULT MfAttributeList::createMediaType(IMFMediaType** type, std::initializer_list<Item> items)
{
    if (!type)
        return E_POINTER;
    ComPtr<IMFMediaType> made;
    HRESULT hr = MFCreateMediaType(&made);
    if (SUCCEEDED(hr))
        hr = set(made, items);
    *type = SUCCEEDED(hr) ? made.Detach() : nullptr;
    return hr;
}

} // namespace Velora
