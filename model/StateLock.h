#pragma once

#include <QReadWriteLock>

#include <atomic>

namespace Velora {

// The Model's state lock: the task thread writes under it while a command changes the state,
// views read under it. A reader that is waiting goes in before the next command takes the lock,
// so that a queue of commands never starves it.
class StateLock
{
public:
    StateLock() = default;
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

    void lockForRead();
    // Takes the lock for reading only when no command holds it or waits for it.
    bool tryLockForRead() { return m_lock.tryLockForRead(); }
    void lockForWrite();
    void unlock() { m_lock.unlock(); }
    // Readers that asked for the lock and have not got it yet.
    int waitingReaders() const { return m_waitingReaders.load(std::memory_order_acquire); }
    // Writers that asked for the lock and have not got it yet: a command that the readers
    // holding the lock keep waiting.
    int waitingWriters() const { return m_waitingWriters.load(std::memory_order_acquire); }

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::atomic<int> m_waitingReaders{0};
    std::atomic<int> m_waitingWriters{0};
};

} // namespace Velora
