#pragma once

#include "platform/mf/MfAttributesImpl.h"
#include "platform/mf/MfObject.h"

namespace Velora {

// A media type: an attribute store read through its major type and subtype. It also answers for
// IMFVideoMediaType, as the types Media Foundation makes for video do.
class MfMediaType : public MfAttributesImpl<MfObject<IMFVideoMediaType>>
{
public:
    HRESULT GetMajorType(GUID* majorType) override;
    HRESULT IsCompressedFormat(BOOL* compressed) override;
    HRESULT IsEqual(IMFMediaType* other, DWORD* flags) override;
};

} // namespace Velora
