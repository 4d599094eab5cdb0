#pragma once

#include <cstddef>
#include <cstdint>

namespace Velora {

// The memory of buffers: picture-sized blocks a freed buffer gives back go to the next buffer
// of the same size, as a picture a frame would otherwise come fresh from the system each time
// (a page fault for every 4 KB of it). Blocks are 64-byte aligned; smaller ones than
// SmallestKept, and more than MostKept, are freed at once.
class MfBlockPool
{
public:
    static uint8_t* take(size_t bytes);
    static void give(uint8_t* block, size_t bytes);
    // Frees the kept blocks (after an export, so that an idle program holds none).
    static void release();
    // False under the address sanitizer, which is to see a block read after it is freed.
    static bool keeps();

    static constexpr size_t SmallestKept = size_t(1) << 20;
    static constexpr int MostKept = 4;
};

} // namespace Velora
