/*
 * Answers for a media type out of its attribute store: the major type, whether the format is
 * compressed, and how far another type equals it. Nothing is cached, so an answer follows the
 * attributes as they stand at the call. Comparisons go through the IMFAttributes interface on both
 * sides, so the other type may be of another class.
 */
#include "platform/mf/MfMediaType.h"

#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"

namespace Velora {

namespace {

// An item absent from both sides counts as the same. Two types without user data therefore still
// match in it, which IsEqual needs to be able to return S_OK.
bool sameItem(IMFAttributes* a, IMFAttributes* b, REFGUID key)
{
    PROPVARIANT mine;
    PropVariantInit(&mine);
    const bool present = SUCCEEDED(a->GetItem(key, &mine));
    BOOL equal = FALSE;
    if (present)
        b->CompareItem(key, mine, &equal);
    else
        equal = FAILED(b->GetItem(key, nullptr));
    PropVariantClear(&mine);
    return equal;
}

// Every item of a other than the user data has an equal item in b.
bool sameFormatData(IMFAttributes* a, IMFAttributes* b)
{
    UINT32 count = 0;
    a->GetCount(&count);
    for (UINT32 i = 0; i < count; ++i) {
        GUID key;
        if (FAILED(a->GetItemByIndex(i, &key, nullptr)))
            return false;
        if (key != MF_MT_USER_DATA && !sameItem(a, b, key))
            return false;
    }
    return true;
}

} // namespace

HRESULT MfMediaType::GetMajorType(GUID* majorType)
{
    return m_store.getGUID(MF_MT_MAJOR_TYPE, majorType);
}

HRESULT MfMediaType::IsCompressedFormat(BOOL* compressed)
{
    if (!compressed)
        return E_POINTER;
    UINT32 value = 0;
    // An explicit MF_MT_COMPRESSED decides. Without it, a type counts as uncompressed only if it
    // says that all its samples are independent.
    if (SUCCEEDED(m_store.getUINT32(MF_MT_COMPRESSED, &value))) {
        *compressed = value != 0;
        return S_OK;
    }
    *compressed = !(SUCCEEDED(m_store.getUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &value)) && value != 0);
    return S_OK;
}

HRESULT MfMediaType::IsEqual(IMFMediaType* other, DWORD* flags)
{
    if (!other || !flags)
        return E_POINTER;
    *flags = 0;
    GUID ours;
    GUID theirs;
    if (FAILED(GetMajorType(&ours)) || FAILED(other->GetMajorType(&theirs)))
        return E_INVALIDARG;
    if (ours == theirs)
        *flags |= MF_MEDIATYPE_EQUAL_MAJOR_TYPES;
    if (sameItem(this, other, MF_MT_SUBTYPE))
        *flags |= MF_MEDIATYPE_EQUAL_FORMAT_TYPES;
    // Compared both ways, since one pass shows only that the first type's items are in the second,
    // which may hold more.
    if (sameFormatData(this, other) && sameFormatData(other, this))
        *flags |= MF_MEDIATYPE_EQUAL_FORMAT_DATA;
    if (sameItem(this, other, MF_MT_USER_DATA))
        *flags |= MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
    const DWORD all = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                      MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
    return *flags == all ? S_OK : S_FALSE;
}

} // namespace Velora
