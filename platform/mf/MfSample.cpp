/*
 * Keeps a media sample's flags, time, duration and ordered list of buffers, and joins the buffers
 * into one on request. ConvertToContiguousBuffer builds on the other methods: GetTotalLength sizes
 * a new buffer, CopyToBuffer fills it, and it then replaces the list. The times are stored as
 * given and are not checked against the buffers.
 */
#include "platform/mf/MfSample.h"

#include "platform/mf/MfMemoryBuffer.h"

namespace Velora {

MfSample::~MfSample()
{
    RemoveAllBuffers();
}

HRESULT MfSample::GetSampleFlags(DWORD* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = m_flags;
    return S_OK;
}

HRESULT MfSample::SetSampleFlags(DWORD flags)
{
    m_flags = flags;
    return S_OK;
}

HRESULT MfSample::GetSampleTime(LONGLONG* time)
{
    if (!time)
        return E_POINTER;
    // A time that was never set is an error and not 0, since 0 is a valid time.
    if (!m_hasTime)
        return MF_E_NO_SAMPLE_TIMESTAMP;
    *time = m_time;
    return S_OK;
}

HRESULT MfSample::SetSampleTime(LONGLONG time)
{
    m_time = time;
    m_hasTime = true;
    return S_OK;
}

HRESULT MfSample::GetSampleDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    if (!m_hasDuration)
        return MF_E_NO_SAMPLE_DURATION;
    *duration = m_duration;
    return S_OK;
}

HRESULT MfSample::SetSampleDuration(LONGLONG duration)
{
    m_duration = duration;
    m_hasDuration = true;
    return S_OK;
}

HRESULT MfSample::GetBufferCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = DWORD(m_buffers.size());
    return S_OK;
}

HRESULT MfSample::GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    if (index >= m_buffers.size())
        return E_INVALIDARG;
    m_buffers[index].CopyTo(buffer);
    return S_OK;
}

HRESULT MfSample::ConvertToContiguousBuffer(IMFMediaBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    if (m_buffers.empty())
        return E_UNEXPECTED;
    // A single buffer is already contiguous, so it is handed out itself, without a copy.
    if (m_buffers.size() == 1)
        return GetBufferByIndex(0, buffer);
    DWORD total = 0;
    GetTotalLength(&total);
    ComPtr<IMFMediaBuffer> joined;
    HRESULT hr = createMemoryBuffer<MfMemoryBuffer>(&joined, total);
    if (SUCCEEDED(hr))
        hr = CopyToBuffer(joined);
    if (SUCCEEDED(hr)) {
        // The old buffers go only after the copy has succeeded, so a failed allocation or copy
        // leaves the sample as it was. The joined buffer then has two holders: the sample through
        // AddBuffer, and the caller through Detach.
        RemoveAllBuffers();
        hr = AddBuffer(joined);
    }
    if (SUCCEEDED(hr))
        *buffer = joined.Detach();
    return hr;
}

HRESULT MfSample::AddBuffer(IMFMediaBuffer* buffer)
{
    if (!buffer)
        return E_POINTER;
    m_buffers.push_back(ComPtr<IMFMediaBuffer>::share(buffer));
    return S_OK;
}

HRESULT MfSample::RemoveBufferByIndex(DWORD index)
{
    if (index >= m_buffers.size())
        return E_INVALIDARG;
    m_buffers.erase(m_buffers.begin() + index);
    return S_OK;
}

HRESULT MfSample::RemoveAllBuffers()
{
    m_buffers.clear();
    return S_OK;
}

HRESULT MfSample::GetTotalLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    DWORD total = 0;
    for (const ComPtr<IMFMediaBuffer>& buffer : m_buffers) {
        DWORD current = 0;
        buffer->GetCurrentLength(&current);
        total += current;
    }
    *length = total;
    return S_OK;
}

HRESULT MfSample::CopyToBuffer(IMFMediaBuffer* destination)
{
    if (!destination)
        return E_POINTER;
    DWORD total = 0;
    GetTotalLength(&total);
    BYTE* target = nullptr;
    DWORD capacity = 0;
    HRESULT hr = destination->Lock(&target, &capacity, nullptr);
    if (FAILED(hr))
        return hr;
    // Checked before the first byte is copied, so a destination that is too small keeps its
    // contents and its length.
    if (capacity < total) {
        destination->Unlock();
        return MF_E_BUFFERTOOSMALL;
    }
    DWORD offset = 0;
    for (const ComPtr<IMFMediaBuffer>& buffer : m_buffers) {
        BYTE* source = nullptr;
        DWORD length = 0;
        hr = buffer->Lock(&source, nullptr, &length);
        if (FAILED(hr))
            break;
        // The buffers are laid end to end in list order: with lengths of 100 and 50, the second
        // starts at offset 100 and the total is 150.
        std::memcpy(target + offset, source, length);
        offset += length;
        buffer->Unlock();
    }
    destination->Unlock();
    // The length is set only when every buffer was copied; after a failed lock the destination
    // keeps its former length, though some of its bytes may have been overwritten.
    return SUCCEEDED(hr) ? destination->SetCurrentLength(total) : hr;
}

} // namespace Velora
