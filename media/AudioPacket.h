#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <utility>

namespace Velora {

// One block of decoded sound: interleaved signed PCM samples and their duration.
struct AudioPacket
{
    AudioPacket() = default;
    AudioPacket(std::unique_ptr<QByteArray> data, int32_t durationMs)
        : data(std::move(data)), durationMs(durationMs)
    {
    }

    // Null when the decoder's buffer could not be locked.
    std::unique_ptr<QByteArray> data;
    int32_t durationMs = 0;
};

} // namespace Velora
