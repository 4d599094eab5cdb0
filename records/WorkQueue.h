#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <deque>
#include <optional>
#include <utility>

namespace Velora {

// Items handed from any thread to a worker thread, first in first out. The worker sleeps while
// the queue is empty; every push wakes all waiters. Once stopped, a Drain queue still hands out
// what it holds before pop gives up, so work asked for before the stop is done; a Discard queue
// gives up at once and keeps the rest (takeAll).
template <typename T> class WorkQueue
{
public:
    enum class OnStop
    {
        Drain,
        Discard
    };

    explicit WorkQueue(OnStop onStop = OnStop::Drain) : m_onStop(onStop) {}
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // The lock over the items and the stop flag. An owner may guard state of its own with it,
    // so that one lock covers both; the ...Locked calls expect it held.
    QMutex& mutex() { return m_mutex; }

    void push(T item)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_items.push_back(std::move(item));
        }
        m_condition.wakeAll();
    }
    // Wake the waiters (wakeAll) once the lock is released.
    void pushLocked(T item) { m_items.push_back(std::move(item)); }
    void wakeAll() { m_condition.wakeAll(); }

    // Waits for the oldest item; nothing once the queue has stopped (and, for Drain, is empty).
    // The lock is not held when this returns, so the item is worked on without it.
    std::optional<T> pop()
    {
        QMutexLocker lock(&m_mutex);
        while (!m_stopped && m_items.empty())
            m_condition.wait(&m_mutex);
        if (m_items.empty() || (m_stopped && m_onStop == OnStop::Discard))
            return std::nullopt;
        return takeFirstLocked();
    }

    // The oldest item without waiting; nothing when the queue is empty.
    std::optional<T> tryPop()
    {
        QMutexLocker lock(&m_mutex);
        if (m_items.empty())
            return std::nullopt;
        return takeFirstLocked();
    }

    // Ends the waiting of every pop; pushes after the stop are still kept.
    void stop()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_stopped = true;
        }
        m_condition.wakeAll();
    }
    bool isStoppedLocked() const { return m_stopped; }

    // Removes and returns every item still queued.
    std::deque<T> takeAll()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_items, {});
    }

private:
    std::optional<T> takeFirstLocked()
    {
        std::optional<T> item(std::move(m_items.front()));
        m_items.pop_front();
        return item;
    }

    const OnStop m_onStop;
    QMutex m_mutex;
    QWaitCondition m_condition;
    std::deque<T> m_items;
    bool m_stopped = false;
};

} // namespace Velora
