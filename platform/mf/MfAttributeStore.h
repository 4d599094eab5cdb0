#pragma once

#include "platform/mf/MFObjects.h"

#include <QMutex>

#include <vector>

namespace Velora {

// The items of one attribute store: values keyed by GUID, in the order they were first set.
// Every operation is safe to call from several threads, as Media Foundation's stores are.
class MfAttributeStore
{
public:
    MfAttributeStore() = default;
    ~MfAttributeStore();
    MfAttributeStore(const MfAttributeStore&) = delete;
    MfAttributeStore& operator=(const MfAttributeStore&) = delete;

    HRESULT getItem(REFGUID key, PROPVARIANT* value) const;
    HRESULT getItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) const;
    HRESULT compareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) const;
    HRESULT compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType, BOOL* result) const;
    HRESULT getUINT32(REFGUID key, UINT32* value) const;
    HRESULT getUINT64(REFGUID key, UINT64* value) const;
    HRESULT getDouble(REFGUID key, double* value) const;
    HRESULT getGUID(REFGUID key, GUID* value) const;
    HRESULT getStringLength(REFGUID key, UINT32* length) const;
    HRESULT getString(REFGUID key, LPWSTR value, UINT32 bufferSize, UINT32* length) const;
    HRESULT getAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) const;
    HRESULT getBlobSize(REFGUID key, UINT32* size) const;
    HRESULT getBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) const;
    HRESULT getAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) const;
    HRESULT getUnknown(REFGUID key, REFIID riid, LPVOID* object) const;
    HRESULT setItem(REFGUID key, REFPROPVARIANT value);
    HRESULT deleteItem(REFGUID key);
    HRESULT deleteAllItems();
    HRESULT setUINT32(REFGUID key, UINT32 value);
    HRESULT setUINT64(REFGUID key, UINT64 value);
    HRESULT setDouble(REFGUID key, double value);
    HRESULT setGUID(REFGUID key, REFGUID value);
    HRESULT setString(REFGUID key, LPCWSTR value);
    HRESULT setBlob(REFGUID key, const UINT8* buffer, UINT32 size);
    HRESULT setUnknown(REFGUID key, IUnknown* object);
    HRESULT lockStore();
    HRESULT unlockStore();
    HRESULT getCount(UINT32* count) const;
    HRESULT getItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) const;
    HRESULT copyAllItems(IMFAttributes* destination) const;

private:
    struct Item
    {
        GUID key;
        PROPVARIANT value;
    };

    const Item* find(REFGUID key) const;
    // The stored value of key when it has the type wanted: S_OK, MF_E_ATTRIBUTENOTFOUND or
    // MF_E_INVALIDTYPE.
    HRESULT typed(REFGUID key, VARTYPE wanted, const PROPVARIANT** value) const;
    // Under the lock: *value = read(stored value) when key holds a value of the type.
    template <class T, class Read> HRESULT readTyped(REFGUID key, VARTYPE type, T* value, Read read) const;
    // A copy of key's value when it has the type; its string or blob is the caller's.
    HRESULT copyTyped(REFGUID key, VARTYPE type, PROPVARIANT* copy) const;
    // Takes ownership of value's contents.
    HRESULT store(REFGUID key, const PROPVARIANT& value);
    // Stores a value without contents to own (numbers), set on an empty value by fill.
    template <class Fill> HRESULT storeScalar(REFGUID key, VARTYPE type, Fill fill);

    mutable QRecursiveMutex m_mutex;
    std::vector<Item> m_items;
};

} // namespace Velora
