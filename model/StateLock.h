#pragma once

#include <QReadWriteLock>
#include <qnamespace.h>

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
    bool tryLockForRead();
    void lockForWrite();
    void unlock();
    // Readers that asked for the lock and have not got it yet.
    int waitingReaders() const { return m_waitingReaders.load(std::memory_order_acquire); }
    // Writers that asked for the lock and have not got it yet: a command that the readers
    // holding the lock keep waiting.
    int waitingWriters() const { return m_waitingWriters.load(std::memory_order_acquire); }

    // True on a thread that holds a state lock, or on the thread that runs the Model's commands
    // (the one thread that changes the state, so its own reads need no lock).
    bool mayReadHere() const;

    // The write lock for one scope; a command lets it go for slow work with unlockedFor().
    class WriteGuard
    {
    public:
        explicit WriteGuard(StateLock& lock) : m_lock(lock) { m_lock.lockForWrite(); }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        ~WriteGuard() { m_lock.unlock(); }

        template <typename Work> void unlockedFor(Work&& work)
        {
            m_lock.unlock();
            struct Relock
            {
                StateLock& lock;
                ~Relock() { lock.lockForWrite(); }
            } relock{m_lock};
            work();
        }

    private:
        StateLock& m_lock;
    };

    // The read lock for one scope; holds nothing without a lock.
    class ReadGuard
    {
    public:
        explicit ReadGuard(StateLock* lock) : m_lock(lock)
        {
            if (m_lock)
                m_lock->lockForRead();
        }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;
        ~ReadGuard()
        {
            if (m_lock)
                m_lock->unlock();
        }

    private:
        StateLock* m_lock;
    };

    // Names the calling thread as the one that runs the Model's commands.
    void runsCommandsHere();

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::atomic<int> m_waitingReaders{0};
    std::atomic<int> m_waitingWriters{0};
    std::atomic<Qt::HANDLE> m_commandThread{nullptr};
};

} // namespace Velora
