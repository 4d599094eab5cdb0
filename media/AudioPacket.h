#pragma once

#include <QByteArray>

#include <algorithm>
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

    // A length in 100-ns units as whole milliseconds, truncated, within what the field holds.
    static int32_t millisecondsOf(int64_t hundredNs)
    {
        return int32_t(std::clamp<int64_t>(hundredNs / 10000, INT32_MIN, INT32_MAX));
    }

    // Null when the decoder's buffer could not be locked.
    std::unique_ptr<QByteArray> data;
    int32_t durationMs = 0;
};

} // namespace Velora
