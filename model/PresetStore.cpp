/*
 * In builds with VELORA_LOCK_CHECKS, stops the program on a lookup outside the state lock; a store
 * without a guard passes.
 */
#include "model/PresetStore.h"

#include "model/StateLock.h"

#include <QtGlobal>

namespace Velora {

void PresetStore::checkReader(const char* lookup) const
{
#ifdef VELORA_LOCK_CHECKS
    const StateLock* guard = m_guard.load(std::memory_order_acquire);
    if (guard && !guard->mayReadHere())
        qFatal("The preset store's %s was read without the Model's state lock (take a ModelReadLock)",
               lookup);
#else
    Q_UNUSED(lookup);
#endif
}

} // namespace Velora
