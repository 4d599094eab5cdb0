#pragma once

#include <QByteArray>

#include <cstdint>

namespace Velora {

// One block of decoded sound: interleaved signed PCM samples and their duration. The packet owns
// data; whoever keeps the bytes past the packet takes them with takeData().
struct AudioPacket
{
    AudioPacket() = default;
    AudioPacket(QByteArray* data, int32_t durationMs) : data(data), durationMs(durationMs) {}
    ~AudioPacket() { delete data; }
    AudioPacket(const AudioPacket&) = delete;
    AudioPacket& operator=(const AudioPacket&) = delete;

    QByteArray* takeData()
    {
        QByteArray* taken = data;
        data = nullptr;
        return taken;
    }

    // Null when the decoder's buffer could not be locked.
    QByteArray* data = nullptr;
    int32_t durationMs = 0;
};

} // namespace Velora
