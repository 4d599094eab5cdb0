#pragma once

#include "records/Preset.h"

namespace Velora {

// A deleted preset, held with its group id until it is put back.
struct PresetCopy
{
    PresetCopy(int32_t group, const Preset& original) : groupId(group), preset(original, true) {}

    int32_t groupId;
    Preset preset;
};

} // namespace Velora
