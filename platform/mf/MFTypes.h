#pragma once

// The Windows types the Media Foundation stand-in speaks beyond those of WinTypes.h: GUIDs and
// the scalar and string types of the Media Foundation headers.
#include "platform/WinTypes.h"

#include <QString>

#include <cstring>

namespace Velora {

using BYTE = uint8_t;
using UINT8 = uint8_t;
using WORD = uint16_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UINT = uint32_t;
using INT = int32_t;
using ULONGLONG = uint64_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPVOID = void*;
using MFTIME = int64_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

constexpr uint32_t MAKEFOURCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// The GUID Media Foundation derives from a FOURCC or wave-format tag:
// {tag-0000-0010-8000-00AA00389B71}.
constexpr GUID mediaTypeGuid(uint32_t tag)
{
    return {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

uint qHash(const GUID& guid, uint seed = 0);

} // namespace Velora
