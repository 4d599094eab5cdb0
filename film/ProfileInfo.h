#pragma once

#include <cstdint>
#include <string>

namespace Velora {

// One camera profile of the camera catalogue: fixed-width, NUL-terminated text fields, zero
// filled. The id's first four bytes, read as a little-endian number, are the profile value
// that clip settings, user defaults and files store.
struct ProfileInfo
{
    static constexpr int TextSize = 64;
    static constexpr int IdSize = 8;

    char manufacturer[TextSize];
    char modelName[TextSize];
    char modelId[TextSize];
    char abbreviation[TextSize];
    char profileName[TextSize];
    char lutStem[TextSize];
    char transformStem[TextSize];
    char id[IdSize];

    uint32_t value() const { return valueOfId(id); }

    // The profile value of a four-character id ("OT01" gives 0x3130544F); missing characters
    // count as 0.
    static uint32_t valueOfId(const char* id);

    // Copies text into a field, cut to what the field holds with its NUL.
    template <int N> static void setField(char (&field)[N], const std::string& text)
    {
        copyField(field, N, text);
    }

private:
    static void copyField(char* field, int size, const std::string& text);
};

} // namespace Velora
