/*
 * Declares the sample that carries media data with its timing: the attribute store and the
 * reference counting come from the base classes, and the sample adds its own fields and buffer
 * list. The fields have no lock of their own.
 */
#pragma once

#include "platform/mf/ComPtr.h"
#include "platform/mf/MfAttributesImpl.h"
#include "platform/mf/MfObject.h"

#include <vector>

namespace Velora {

// A media sample: attributes, a time, a duration and a list of buffers it holds a reference to.
class MfSample : public MfAttributesImpl<MfObject<IMFSample>>
{
public:
    ~MfSample() override;

    HRESULT GetSampleFlags(DWORD* flags) override;
    HRESULT SetSampleFlags(DWORD flags) override;
    HRESULT GetSampleTime(LONGLONG* time) override;
    HRESULT SetSampleTime(LONGLONG time) override;
    HRESULT GetSampleDuration(LONGLONG* duration) override;
    HRESULT SetSampleDuration(LONGLONG duration) override;
    HRESULT GetBufferCount(DWORD* count) override;
    HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override;
    HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override;
    HRESULT AddBuffer(IMFMediaBuffer* buffer) override;
    HRESULT RemoveBufferByIndex(DWORD index) override;
    HRESULT RemoveAllBuffers() override;
    HRESULT GetTotalLength(DWORD* length) override;
    HRESULT CopyToBuffer(IMFMediaBuffer* buffer) override;

private:
    DWORD m_flags = 0;
    LONGLONG m_time = 0;
    LONGLONG m_duration = 0;
    // These tell an unset time or duration from one set to 0. The setters turn them on and nothing
    // turns them off again.
    bool m_hasTime = false;
    bool m_hasDuration = false;
    // The order matters: indexes refer to it, and copying joins the contents in it.
    std::vector<ComPtr<IMFMediaBuffer>> m_buffers;
};

} // namespace Velora
