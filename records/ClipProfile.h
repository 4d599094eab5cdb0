#pragma once

#include <QUuid>

namespace Velora {

// The camera profile meant for one named clip. The UUID pointer is the one inside that clip's
// sequence item and names the clip by address.
struct ClipProfile
{
    uint32_t profile = 0;
    const QUuid* clipUuid = nullptr;
};

} // namespace Velora
