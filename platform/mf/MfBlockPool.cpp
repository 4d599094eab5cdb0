#include "platform/mf/MfBlockPool.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <deque>
#include <utility>

namespace Velora {

namespace {

// Under the address sanitizer every block goes back at once, so that a picture read after its
// buffer is freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool s_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool s_sanitized = true;
#else
constexpr bool s_sanitized = false;
#endif
#else
constexpr bool s_sanitized = false;
#endif

struct Block
{
    uint8_t* data;
    size_t bytes;
};

QMutex s_lock;
// Newest first; the oldest is the one freed when another comes.
std::deque<Block> s_kept;

} // namespace

uint8_t* MfBlockPool::take(size_t bytes)
{
    const size_t rounded = (bytes + 63) / 64 * 64;
    if (rounded >= SmallestKept) {
        QMutexLocker lock(&s_lock);
        for (auto kept = s_kept.begin(); kept != s_kept.end(); ++kept) {
            if (kept->bytes == rounded) {
                uint8_t* data = kept->data;
                s_kept.erase(kept);
                return data;
            }
        }
    }
    return static_cast<uint8_t*>(std::aligned_alloc(64, rounded));
}

void MfBlockPool::give(uint8_t* block, size_t bytes)
{
    if (!block)
        return;
    const size_t rounded = (bytes + 63) / 64 * 64;
    if (rounded < SmallestKept || s_sanitized) {
        std::free(block);
        return;
    }
    uint8_t* dropped = nullptr;
    {
        QMutexLocker lock(&s_lock);
        s_kept.push_front({block, rounded});
        if (int(s_kept.size()) > MostKept) {
            dropped = s_kept.back().data;
            s_kept.pop_back();
        }
    }
    std::free(dropped);
}

bool MfBlockPool::keeps()
{
    return !s_sanitized;
}

void MfBlockPool::release()
{
    std::deque<Block> kept;
    {
        QMutexLocker lock(&s_lock);
        std::swap(kept, s_kept);
    }
    for (const Block& block : kept)
        std::free(block.data);
}

} // namespace Velora
