#pragma once

#include "platform/mf/MfAttributesImpl.h"
#include "platform/mf/MfObject.h"

namespace Velora {

// A plain attribute store (MFCreateAttributes).
class MfAttributes : public MfAttributesImpl<MfObject<IMFAttributes>>
{
};

} // namespace Velora
