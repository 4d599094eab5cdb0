#include "model/StateLock.h"

#include <QThread>

namespace Velora {

void StateLock::lockForRead()
{
    m_waitingReaders.fetch_add(1, std::memory_order_acq_rel);
    m_lock.lockForRead();
    m_waitingReaders.fetch_sub(1, std::memory_order_acq_rel);
}

void StateLock::lockForWrite()
{
    m_waitingWriters.fetch_add(1, std::memory_order_acq_rel);
    // The lock of Qt hands itself to a writer before the readers it woke: the reader that waited
    // through this command goes first.
    while (m_waitingReaders.load(std::memory_order_acquire) > 0)
        QThread::yieldCurrentThread();
    m_lock.lockForWrite();
    m_waitingWriters.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace Velora
