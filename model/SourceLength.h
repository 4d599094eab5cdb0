#pragma once

#include <QByteArray>

#include <cstdint>

namespace Velora {

// A clip file read again with another frame count: its clips' points follow it.
struct SourceLength
{
    QByteArray assetId;
    uint32_t previousFrames = 0;
    uint32_t frames = 0;
};

} // namespace Velora
