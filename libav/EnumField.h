#pragma once

#include <cstring>
#include <type_traits>

namespace Velora {

// The number an FFmpeg enum field holds. Demuxers store what a file says (a colour tag, a field
// order) without checking it against the enum, and a value outside the enum's range is undefined
// when read as the enum: it is read as the number it is.
template <typename E> int enumValue(const E& field)
{
    static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int), "an FFmpeg enum of int's size");
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

} // namespace Velora
