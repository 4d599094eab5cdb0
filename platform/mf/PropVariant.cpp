/*
 * Manages the life of the tagged PROPVARIANT: zeroing it, releasing what it owns, duplicating it,
 * and moving 64-bit integers in and out. The tag in vt alone tells which union member is live, so
 * the clear and the copy switch over the same four owning tags and have to stay in step. Their
 * memory comes from the malloc and free pair defined first.
 */
#include "platform/mf/PropVariant.h"

#include "platform/mf/MFError.h"
#include "platform/mf/MFObjects.h"

#include <cstdlib>
#include <cwchar>
#include <limits>

namespace Velora {

void* CoTaskMemAlloc(size_t size)
{
    // malloc(0) may return null, which the copy would take for exhausted memory; an empty blob
    // gets a one-byte block instead.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

void PropVariantInit(PROPVARIANT* value)
{
    std::memset(value, 0, sizeof(PROPVARIANT));
}

HRESULT PropVariantClear(PROPVARIANT* value)
{
    if (!value)
        return S_OK;
    switch (value->vt) {
    case VT_LPWSTR:
        CoTaskMemFree(value->pwszVal);
        break;
    case VT_CLSID:
        CoTaskMemFree(value->puuid);
        break;
    case VT_VECTOR | VT_UI1:
        CoTaskMemFree(value->caub.pElems);
        break;
    case VT_UNKNOWN:
        if (value->punkVal)
            value->punkVal->Release();
        break;
    default:
        break;
    }
    // Zeroing also resets the tag to VT_EMPTY, so a second clear releases nothing.
    PropVariantInit(value);
    return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* destination, const PROPVARIANT* source)
{
    if (!destination || !source)
        return E_POINTER;
    // The bitwise copy carries the tag and plain numbers; the cases below replace only owned
    // pointers. Working on a local leaves the destination untouched on failure. On success its
    // former contents are overwritten, not released.
    PROPVARIANT copy = *source;
    switch (source->vt) {
    case VT_LPWSTR: {
        const size_t bytes = (std::wcslen(source->pwszVal) + 1) * sizeof(wchar_t);
        copy.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!copy.pwszVal)
            return E_OUTOFMEMORY;
        std::memcpy(copy.pwszVal, source->pwszVal, bytes);
        break;
    }
    case VT_CLSID:
        copy.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
        if (!copy.puuid)
            return E_OUTOFMEMORY;
        *copy.puuid = *source->puuid;
        break;
    case VT_VECTOR | VT_UI1:
        copy.caub.pElems = static_cast<UINT8*>(CoTaskMemAlloc(source->caub.cElems));
        if (!copy.caub.pElems)
            return E_OUTOFMEMORY;
        if (source->caub.cElems)
            std::memcpy(copy.caub.pElems, source->caub.pElems, source->caub.cElems);
        break;
    case VT_UNKNOWN:
        if (copy.punkVal)
            copy.punkVal->AddRef();
        break;
    default:
        break;
    }
    *destination = copy;
    return S_OK;
}

HRESULT InitPropVariantFromInt64(LONGLONG value, PROPVARIANT* out)
{
    if (!out)
        return E_POINTER;
    PropVariantInit(out);
    out->vt = VT_I8;
    out->hVal.QuadPart = value;
    return S_OK;
}

HRESULT PropVariantToInt64(REFPROPVARIANT value, LONGLONG* out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    switch (value.vt) {
    case VT_I4:
        *out = value.lVal;
        return S_OK;
    case VT_UI4:
        *out = value.ulVal;
        return S_OK;
    case VT_I8:
        *out = value.hVal.QuadPart;
        return S_OK;
    case VT_UI8:
        // 9223372036854775807 still converts; one more returns the overflow error, with *out left
        // at 0.
        if (value.uhVal.QuadPart > ULONGLONG(std::numeric_limits<LONGLONG>::max()))
            return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
        *out = LONGLONG(value.uhVal.QuadPart);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

} // namespace Velora
