#pragma once

// PROPVARIANT, the tagged value of property stores and Media Foundation attributes, with the
// helpers of propidl.h and propvarutil.h that the media code calls.
#include "platform/mf/MFTypes.h"

#include <cstddef>

namespace Velora {

struct IUnknown;

using VARTYPE = uint16_t;
enum : VARTYPE
{
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_LPWSTR = 31,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

union LARGE_INTEGER {
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    ULONGLONG QuadPart;
};

struct CAUB
{
    ULONG cElems;
    UINT8* pElems;
};

struct PROPVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        double dblVal;
        SHORT boolVal;
        LPWSTR pwszVal;
        CLSID* puuid;
        IUnknown* punkVal;
        CAUB caub;
    };
};
using REFPROPVARIANT = const PROPVARIANT&;

// COM's task allocator; strings and blobs handed out by attribute stores are freed with it.
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* memory);

void PropVariantInit(PROPVARIANT* value);
// Frees what the value owns (string, GUID, blob, interface reference) and empties it.
HRESULT PropVariantClear(PROPVARIANT* value);
// A deep copy: the destination gets its own string, GUID, blob or interface reference.
HRESULT PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source);
HRESULT InitPropVariantFromInt64(LONGLONG value, PROPVARIANT* out);
// Integer values of any width convert; others give E_INVALIDARG (as the system's coercion does
// for types it cannot read as a number).
HRESULT PropVariantToInt64(REFPROPVARIANT value, LONGLONG* out);

} // namespace Velora
