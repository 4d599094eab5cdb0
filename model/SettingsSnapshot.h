#pragma once

#include "records/ClipSettings.h"

#include <QByteArray>

namespace Velora {

// A clip's whole grade and preset link, to be put back on that clip.
struct SettingsSnapshot
{
    QByteArray presetId;
    ClipSettings settings;
    QByteArray sequenceItemId;
};

} // namespace Velora
