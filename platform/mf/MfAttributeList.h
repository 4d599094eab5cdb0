#pragma once

#include "platform/mf/MFObjects.h"

#include <initializer_list>

namespace Velora {

// Attributes set in one go, in order, stopping at the first that fails: the attribute stores and
// media types of the sink writer's streams are lists of this kind.
class MfAttributeList
{
public:
    struct Item
    {
        enum class Kind
        {
            Value,
            Guid,
            Pair,
        };
        const GUID* key;
        Kind kind;
        UINT32 value;
        UINT32 second;
        const GUID* guid;
    };

    static Item value(const GUID& key, UINT32 value) { return {&key, Item::Kind::Value, value, 0, nullptr}; }
    static Item guid(const GUID& key, const GUID& value) { return {&key, Item::Kind::Guid, 0, 0, &value}; }
    // Two 32-bit values in one 64-bit attribute, the first in the high half (sizes, ratios).
    static Item pair(const GUID& key, UINT32 high, UINT32 low) { return {&key, Item::Kind::Pair, high, low, nullptr}; }

    static HRESULT set(IMFAttributes* target, std::initializer_list<Item> items);
    // A new attribute store that holds the items.
    static HRESULT createAttributes(IMFAttributes** attributes, std::initializer_list<Item> items);
    // A new media type that holds the items.
    static HRESULT createMediaType(IMFMediaType** type, std::initializer_list<Item> items);
};

} // namespace Velora
