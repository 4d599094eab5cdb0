/*
 * Packs id characters into a number and fills fixed-width text fields.
 */
#include "film/ProfileInfo.h"

#include <algorithm>
#include <cstring>

namespace Velora {

uint32_t ProfileInfo::valueOfId(const char* id)
{
    uint32_t value = 0;
    for (int i = 0; i < 4 && id[i] != '\0'; ++i)
        value |= uint32_t(uint8_t(id[i])) << (8 * i);
    return value;
}

void ProfileInfo::copyField(char* field, int size, const std::string& text)
{
    const size_t length = std::min(text.size(), size_t(size - 1));
    // Zeroing the whole field first supplies the NUL and wipes longer earlier text; 64 bytes keep
    // at most 63.
    std::memset(field, 0, size_t(size));
    std::memcpy(field, text.data(), length);
}

} // namespace Velora
