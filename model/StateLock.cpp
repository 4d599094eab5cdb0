#include "model/StateLock.h"

#include <QThread>

namespace Velora {

namespace {
// State locks this thread holds.
thread_local int t_locksHeld = 0;
} // namespace

void StateLock::lockForRead()
{
    m_waitingReaders.fetch_add(1, std::memory_order_acq_rel);
    m_lock.lockForRead();
    m_waitingReaders.fetch_sub(1, std::memory_order_acq_rel);
    ++t_locksHeld;
}

bool StateLock::tryLockForRead()
{
    if (!m_lock.tryLockForRead())
        return false;
    ++t_locksHeld;
    return true;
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
    ++t_locksHeld;
}

void StateLock::unlock()
{
    --t_locksHeld;
    m_lock.unlock();
}

bool StateLock::mayReadHere() const
{
    return t_locksHeld > 0 || m_commandThread.load(std::memory_order_acquire) == QThread::currentThreadId();
}

void StateLock::runsCommandsHere()
{
    m_commandThread.store(QThread::currentThreadId(), std::memory_order_release);
}

} // namespace Velora
