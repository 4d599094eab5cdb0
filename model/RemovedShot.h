#pragma once

#include <QByteArray>

namespace Velora {

// A clip taken off the shot list, to be put back where it was.
struct RemovedShot
{
    QByteArray sequenceItemId;
    int32_t position = 0;
};

} // namespace Velora
