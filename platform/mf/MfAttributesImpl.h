/*
 * Forwards the virtual IMFAttributes calls to one MfAttributeStore member. A concrete class
 * derives from the template and names as Base the interface it implements, as MfAttributes does
 * with MfObject<IMFAttributes>. The methods add no checks, locking or state of their own: pointer
 * checks, type checks and error codes come from the store. Because they are marked override, Base
 * has to declare each of them as virtual with the same signature.
 */
#pragma once

#include "platform/mf/MfAttributeStore.h"

namespace Velora {

// Implements the IMFAttributes part of Base (an interface derived from IMFAttributes, with its
// reference counting already implemented) over one attribute store.
template <class Base> class MfAttributesImpl : public Base
{
public:
    // Hands out a copy, which the caller clears; a null value tests for the key alone.
    HRESULT GetItem(REFGUID key, PROPVARIANT* value) override { return m_store.getItem(key, value); }
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) override
    {
        return m_store.getItemType(key, type);
    }
    HRESULT CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) override
    {
        return m_store.compareItem(key, value, result);
    }
    HRESULT Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE type, BOOL* result) override
    {
        return m_store.compare(theirs, type, result);
    }
    HRESULT GetUINT32(REFGUID key, UINT32* value) override { return m_store.getUINT32(key, value); }
    HRESULT GetUINT64(REFGUID key, UINT64* value) override { return m_store.getUINT64(key, value); }
    HRESULT GetDouble(REFGUID key, double* value) override { return m_store.getDouble(key, value); }
    HRESULT GetGUID(REFGUID key, GUID* value) override { return m_store.getGUID(key, value); }
    HRESULT GetStringLength(REFGUID key, UINT32* length) override
    {
        return m_store.getStringLength(key, length);
    }
    // size is in characters and has to leave room for the terminating null, while *length leaves
    // it out.
    HRESULT GetString(REFGUID key, LPWSTR value, UINT32 size, UINT32* length) override
    {
        return m_store.getString(key, value, size, length);
    }
    // The string returned here, like the buffer from GetAllocatedBlob, becomes the caller's to
    // free.
    HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override
    {
        return m_store.getAllocatedString(key, value, length);
    }
    HRESULT GetBlobSize(REFGUID key, UINT32* size) override { return m_store.getBlobSize(key, size); }
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) override
    {
        return m_store.getBlob(key, buffer, bufferSize, size);
    }
    HRESULT GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) override
    {
        return m_store.getAllocatedBlob(key, buffer, size);
    }
    HRESULT GetUnknown(REFGUID key, REFIID riid, LPVOID* object) override
    {
        return m_store.getUnknown(key, riid, object);
    }
    // Value types the store doesn't support are refused with MF_E_INVALIDTYPE; the typed setters
    // below choose the type themselves.
    HRESULT SetItem(REFGUID key, REFPROPVARIANT value) override { return m_store.setItem(key, value); }
    HRESULT DeleteItem(REFGUID key) override { return m_store.deleteItem(key); }
    HRESULT DeleteAllItems() override { return m_store.deleteAllItems(); }
    HRESULT SetUINT32(REFGUID key, UINT32 value) override { return m_store.setUINT32(key, value); }
    HRESULT SetUINT64(REFGUID key, UINT64 value) override { return m_store.setUINT64(key, value); }
    HRESULT SetDouble(REFGUID key, double value) override { return m_store.setDouble(key, value); }
    HRESULT SetGUID(REFGUID key, REFGUID value) override { return m_store.setGUID(key, value); }
    HRESULT SetString(REFGUID key, LPCWSTR value) override { return m_store.setString(key, value); }
    HRESULT SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) override
    {
        return m_store.setBlob(key, buffer, size);
    }
    HRESULT SetUnknown(REFGUID key, IUnknown* object) override { return m_store.setUnknown(key, object); }
    // Keeps other threads out of this object's attributes until the same thread calls UnlockStore,
    // while its own calls still go through.
    HRESULT LockStore() override { return m_store.lockStore(); }
    HRESULT UnlockStore() override { return m_store.unlockStore(); }
    HRESULT GetCount(UINT32* count) override { return m_store.getCount(count); }
    HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) override
    {
        return m_store.getItemByIndex(index, key, value);
    }
    HRESULT CopyAllItems(IMFAttributes* destination) override { return m_store.copyAllItems(destination); }

protected:
    // Protected, so a derived class can read and set its own attributes directly without going
    // through the virtual methods.
    MfAttributeStore m_store;
};

} // namespace Velora
