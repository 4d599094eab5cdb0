/*
 * Keeps a list of PROPVARIANT values keyed by GUID and carries out the attribute operations on it.
 * Setters build a value and end in store(), which replaces the value under an existing key or
 * appends a new item, so a key occurs at most once. Getters look the key up under m_mutex through
 * find() or typed(), then read the value in place or work on a copy of a string or blob. The list
 * owns the contents of its values, and Item has no destructor that frees them, so code that drops
 * a value has to call PropVariantClear first.
 */
#include "platform/mf/MfAttributeStore.h"

#include "platform/mf/MFError.h"

#include <QMutexLocker>

#include <cwchar>

namespace Velora {

namespace {

// Types must match before values are compared: a VT_UI4 of 5 and a VT_UI8 of 5 are different. A
// type outside the list compares unequal, even to itself.
bool sameValue(const PROPVARIANT& a, const PROPVARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_UI4:
        return a.ulVal == b.ulVal;
    case VT_UI8:
        return a.uhVal.QuadPart == b.uhVal.QuadPart;
    case VT_R8:
        return a.dblVal == b.dblVal;
    case VT_CLSID:
        return *a.puuid == *b.puuid;
    case VT_LPWSTR:
        return std::wcscmp(a.pwszVal, b.pwszVal) == 0;
    case VT_VECTOR | VT_UI1:
        // Two empty blobs are equal whatever their pointers, which may be null, so memcmp is
        // skipped for them.
        return a.caub.cElems == b.caub.cElems &&
               (a.caub.cElems == 0 || std::memcmp(a.caub.pElems, b.caub.pElems, a.caub.cElems) == 0);
    case VT_UNKNOWN:
        // Objects are compared by interface pointer, not by what they contain.
        return a.punkVal == b.punkVal;
    default:
        return false;
    }
}

// The types setItem() lets into the store; sameValue() needs a case for each of them, or stored
// values of a new type would never compare equal.
bool isAttributeType(VARTYPE type)
{
    switch (type) {
    case VT_UI4:
    case VT_UI8:
    case VT_R8:
    case VT_CLSID:
    case VT_LPWSTR:
    case VT_VECTOR | VT_UI1:
    case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

MfAttributeStore::~MfAttributeStore()
{
    for (Item& item : m_items)
        PropVariantClear(&item.value);
}

// The caller must hold m_mutex, and the pointer is good until m_items next changes, since an
// append or erase can move the items.
const MfAttributeStore::Item* MfAttributeStore::find(REFGUID key) const
{
    for (const Item& item : m_items) {
        if (item.key == key)
            return &item;
    }
    return nullptr;
}

// Needs m_mutex held by the caller for as long as *value is used, because it points into m_items.
// On failure *value is left as it was.
HRESULT MfAttributeStore::typed(REFGUID key, VARTYPE wanted, const PROPVARIANT** value) const
{
    const Item* item = find(key);
    if (!item)
        return MF_E_ATTRIBUTENOTFOUND;
    if (item->value.vt != wanted)
        return MF_E_INVALIDTYPE;
    *value = &item->value;
    return S_OK;
}

// read runs while the lock is held, so it may follow pointers inside the stored value, but what it
// returns must not point there. On failure *value is not written.
template <class T, class Read>
HRESULT MfAttributeStore::readTyped(REFGUID key, VARTYPE type, T* value, Read read) const
{
    if (!value)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    const PROPVARIANT* stored = nullptr;
    const HRESULT hr = typed(key, type, &stored);
    if (SUCCEEDED(hr))
        *value = read(*stored);
    return hr;
}

// The lock ends with this call, so the caller can use the copy while other threads change the
// store. When the key or type is wrong, copy is never written, so callers must not clear it after
// a failure.
HRESULT MfAttributeStore::copyTyped(REFGUID key, VARTYPE type, PROPVARIANT* copy) const
{
    QMutexLocker lock(&m_mutex);
    const PROPVARIANT* stored = nullptr;
    const HRESULT hr = typed(key, type, &stored);
    return FAILED(hr) ? hr : PropVariantCopy(copy, stored);
}

template <class Fill> HRESULT MfAttributeStore::storeScalar(REFGUID key, VARTYPE type, Fill fill)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = type;
    fill(value);
    return store(key, value);
}

// Replacing a value keeps the item's position, so indexes seen through getItemByIndex() stay the
// same.
HRESULT MfAttributeStore::store(REFGUID key, const PROPVARIANT& value)
{
    QMutexLocker lock(&m_mutex);
    for (Item& item : m_items) {
        if (item.key == key) {
            // The old contents are released before the plain assignment overwrites the pointers to
            // them.
            PropVariantClear(&item.value);
            item.value = value;
            return S_OK;
        }
    }
    m_items.push_back({key, value});
    return S_OK;
}

HRESULT MfAttributeStore::getItem(REFGUID key, PROPVARIANT* value) const
{
    QMutexLocker lock(&m_mutex);
    const Item* item = find(key);
    if (!item)
        return MF_E_ATTRIBUTENOTFOUND;
    // With a null value the call just reports whether the key exists.
    return value ? PropVariantCopy(value, &item->value) : S_OK;
}

HRESULT MfAttributeStore::getItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const
{
    if (!type)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    const Item* item = find(key);
    if (!item)
        return MF_E_ATTRIBUTENOTFOUND;
    *type = static_cast<MF_ATTRIBUTE_TYPE>(item->value.vt);
    return S_OK;
}

// A missing key is not an error: the result is FALSE and the call returns S_OK.
HRESULT MfAttributeStore::compareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) const
{
    if (!result)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    const Item* item = find(key);
    *result = item && sameValue(item->value, value);
    return S_OK;
}

// The lock is held throughout, since the lambdas keep pointers into m_items while calling theirs.
// If theirs is backed by this same store, its calls lock again on this thread, which the recursive
// mutex allows.
HRESULT MfAttributeStore::compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType,
                                  BOOL* result) const
{
    if (!theirs || !result)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    // Checks that each of our items has an equal one in theirs. With onlyShared, keys that theirs
    // lacks are skipped, but a shared key with a different value still fails. An empty store
    // matches.
    const auto oursInTheirs = [&](bool onlyShared) {
        for (const Item& item : m_items) {
            PROPVARIANT value;
            PropVariantInit(&value);
            const bool present = SUCCEEDED(theirs->GetItem(item.key, &value));
            const bool equal = present && sameValue(item.value, value);
            PropVariantClear(&value);
            if (!equal && (present || !onlyShared))
                return false;
        }
        return true;
    };
    const auto theirsInOurs = [&] {
        UINT32 count = 0;
        theirs->GetCount(&count);
        for (UINT32 i = 0; i < count; ++i) {
            GUID key;
            PROPVARIANT value;
            PropVariantInit(&value);
            // An item that can't be read counts as a mismatch, as does a key we don't have.
            const Item* item = SUCCEEDED(theirs->GetItemByIndex(i, &key, &value)) ? find(key) : nullptr;
            const bool equal = item && sameValue(item->value, value);
            PropVariantClear(&value);
            if (!equal)
                return false;
        }
        return true;
    };
    UINT32 theirCount = 0;
    theirs->GetCount(&theirCount);
    switch (matchType) {
    case MF_ATTRIBUTES_MATCH_OUR_ITEMS:
        *result = oursInTheirs(false);
        return S_OK;
    case MF_ATTRIBUTES_MATCH_THEIR_ITEMS:
        *result = theirsInOurs();
        return S_OK;
    // As keys are unique here, equal counts plus a match for each of our items leave no room for
    // an extra item in theirs.
    case MF_ATTRIBUTES_MATCH_ALL_ITEMS:
        *result = theirCount == m_items.size() && oursInTheirs(false);
        return S_OK;
    case MF_ATTRIBUTES_MATCH_INTERSECTION:
        *result = oursInTheirs(true);
        return S_OK;
    // The side with fewer items is looked up in the other; on a tie ours is used. With 2 items
    // here and 5 in theirs, our 2 must be found there.
    case MF_ATTRIBUTES_MATCH_SMALLER:
        *result = m_items.size() <= theirCount ? oursInTheirs(false) : theirsInOurs();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT MfAttributeStore::getUINT32(REFGUID key, UINT32* value) const
{
    return readTyped(key, VT_UI4, value, [](const PROPVARIANT& v) { return v.ulVal; });
}

HRESULT MfAttributeStore::getUINT64(REFGUID key, UINT64* value) const
{
    return readTyped(key, VT_UI8, value, [](const PROPVARIANT& v) { return v.uhVal.QuadPart; });
}

HRESULT MfAttributeStore::getDouble(REFGUID key, double* value) const
{
    return readTyped(key, VT_R8, value, [](const PROPVARIANT& v) { return v.dblVal; });
}

HRESULT MfAttributeStore::getGUID(REFGUID key, GUID* value) const
{
    return readTyped(key, VT_CLSID, value, [](const PROPVARIANT& v) { return *v.puuid; });
}

// The length is in characters and leaves out the terminating null.
HRESULT MfAttributeStore::getStringLength(REFGUID key, UINT32* length) const
{
    return readTyped(key, VT_LPWSTR, length,
                     [](const PROPVARIANT& v) { return UINT32(std::wcslen(v.pwszVal)); });
}

// bufferSize counts characters including the terminator: "abc" has size 3 and needs a buffer of 4.
// The length is written even when the buffer is too small, so the caller can allocate and try
// again.
HRESULT MfAttributeStore::getString(REFGUID key, LPWSTR value, UINT32 bufferSize, UINT32* length) const
{
    if (!value)
        return E_POINTER;
    PROPVARIANT copy;
    const HRESULT hr = copyTyped(key, VT_LPWSTR, &copy);
    if (FAILED(hr))
        return hr;
    const UINT32 size = UINT32(std::wcslen(copy.pwszVal));
    if (length)
        *length = size;
    const bool fits = bufferSize >= size + 1;
    if (fits)
        std::memcpy(value, copy.pwszVal, (size + 1) * sizeof(wchar_t));
    PropVariantClear(&copy);
    return fits ? S_OK : MF_E_BUFFERTOOSMALL;
}

HRESULT MfAttributeStore::getAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const
{
    if (!value || !length)
        return E_POINTER;
    PROPVARIANT copy;
    const HRESULT hr = copyTyped(key, VT_LPWSTR, &copy);
    // The copy is not cleared here, because its string now belongs to the caller.
    if (SUCCEEDED(hr)) {
        *value = copy.pwszVal;
        *length = UINT32(std::wcslen(copy.pwszVal));
    }
    return hr;
}

HRESULT MfAttributeStore::getBlobSize(REFGUID key, UINT32* size) const
{
    return readTyped(key, VT_VECTOR | VT_UI1, size, [](const PROPVARIANT& v) { return v.caub.cElems; });
}

// Like getString(), reports the size even when the buffer is too small, but a blob has no
// terminator, so a buffer of exactly cElems bytes fits.
HRESULT MfAttributeStore::getBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const
{
    if (!buffer)
        return E_POINTER;
    PROPVARIANT copy;
    const HRESULT hr = copyTyped(key, VT_VECTOR | VT_UI1, &copy);
    if (FAILED(hr))
        return hr;
    if (size)
        *size = copy.caub.cElems;
    const bool fits = bufferSize >= copy.caub.cElems;
    if (fits && copy.caub.cElems)
        std::memcpy(buffer, copy.caub.pElems, copy.caub.cElems);
    PropVariantClear(&copy);
    return fits ? S_OK : MF_E_BUFFERTOOSMALL;
}

HRESULT MfAttributeStore::getAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) const
{
    if (!buffer || !size)
        return E_POINTER;
    PROPVARIANT copy;
    const HRESULT hr = copyTyped(key, VT_VECTOR | VT_UI1, &copy);
    if (SUCCEEDED(hr)) {
        *buffer = copy.caub.pElems;
        *size = copy.caub.cElems;
    }
    return hr;
}

// *object is null after a missing key, a wrong type or a stored null pointer. On success
// QueryInterface has added a reference that the caller must release.
HRESULT MfAttributeStore::getUnknown(REFGUID key, REFIID riid, LPVOID* object) const
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    QMutexLocker lock(&m_mutex);
    const PROPVARIANT* stored = nullptr;
    const HRESULT hr = typed(key, VT_UNKNOWN, &stored);
    if (FAILED(hr))
        return hr;
    return stored->punkVal ? stored->punkVal->QueryInterface(riid, object) : E_NOINTERFACE;
}

// The contents are copied before store() takes ownership, so the caller keeps its own value and
// may free it afterwards.
HRESULT MfAttributeStore::setItem(REFGUID key, REFPROPVARIANT value)
{
    if (!isAttributeType(value.vt))
        return MF_E_INVALIDTYPE;
    PROPVARIANT copy;
    const HRESULT hr = PropVariantCopy(&copy, &value);
    return FAILED(hr) ? hr : store(key, copy);
}

// Deleting a missing key also succeeds. The loop must end after erase(), which invalidates the
// iterator.
HRESULT MfAttributeStore::deleteItem(REFGUID key)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->key == key) {
            PropVariantClear(&it->value);
            m_items.erase(it);
            break;
        }
    }
    return S_OK;
}

HRESULT MfAttributeStore::deleteAllItems()
{
    QMutexLocker lock(&m_mutex);
    for (Item& item : m_items)
        PropVariantClear(&item.value);
    m_items.clear();
    return S_OK;
}

HRESULT MfAttributeStore::setUINT32(REFGUID key, UINT32 value)
{
    return storeScalar(key, VT_UI4, [value](PROPVARIANT& v) { v.ulVal = value; });
}

HRESULT MfAttributeStore::setUINT64(REFGUID key, UINT64 value)
{
    return storeScalar(key, VT_UI8, [value](PROPVARIANT& v) { v.uhVal.QuadPart = value; });
}

HRESULT MfAttributeStore::setDouble(REFGUID key, double value)
{
    return storeScalar(key, VT_R8, [value](PROPVARIANT& v) { v.dblVal = value; });
}

// v points at a local GUID, so it must not be cleared; setItem() stores a copy of its own.
// setString() and setBlob() lend the caller's memory in the same way, and the const_cast there is
// for the field type.
HRESULT MfAttributeStore::setGUID(REFGUID key, REFGUID value)
{
    GUID copy = value;
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_CLSID;
    v.puuid = &copy;
    return setItem(key, v);
}

HRESULT MfAttributeStore::setString(REFGUID key, LPCWSTR value)
{
    if (!value)
        return E_POINTER;
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_LPWSTR;
    v.pwszVal = const_cast<LPWSTR>(value);
    return setItem(key, v);
}

// A null buffer is accepted with size 0 and stores an empty blob.
HRESULT MfAttributeStore::setBlob(REFGUID key, const UINT8* buffer, UINT32 size)
{
    if (!buffer && size)
        return E_POINTER;
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_VECTOR | VT_UI1;
    v.caub.cElems = size;
    v.caub.pElems = const_cast<UINT8*>(buffer);
    return setItem(key, v);
}

// v borrows the caller's reference and is not cleared, so the caller's count is unchanged; the
// stored copy holds its own reference.
HRESULT MfAttributeStore::setUnknown(REFGUID key, IUnknown* object)
{
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    return setItem(key, v);
}

// Holds the mutex across several calls. It is recursive, so the calls in between can lock it again
// on this thread; each lockStore() needs one unlockStore() from the same thread.
HRESULT MfAttributeStore::lockStore()
{
    m_mutex.lock();
    return S_OK;
}

HRESULT MfAttributeStore::unlockStore()
{
    m_mutex.unlock();
    return S_OK;
}

HRESULT MfAttributeStore::getCount(UINT32* count) const
{
    if (!count)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    *count = UINT32(m_items.size());
    return S_OK;
}

// The index is a position in m_items, so deleting an item moves the later ones down by one. A null
// value asks for the key alone.
HRESULT MfAttributeStore::getItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) const
{
    if (!key)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    if (index >= m_items.size())
        return E_INVALIDARG;
    *key = m_items[index].key;
    return value ? PropVariantCopy(value, &m_items[index].value) : S_OK;
}

// The destination is emptied first and the copy stops at the first error, so after a failure it
// can hold just some of the items.
HRESULT MfAttributeStore::copyAllItems(IMFAttributes* destination) const
{
    if (!destination)
        return E_POINTER;
    QMutexLocker lock(&m_mutex);
    HRESULT hr = destination->DeleteAllItems();
    for (size_t i = 0; i < m_items.size() && SUCCEEDED(hr); ++i)
        hr = destination->SetItem(m_items[i].key, m_items[i].value);
    return hr;
}

} // namespace Velora
