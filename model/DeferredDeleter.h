#pragma once

#include "records/WorkQueue.h"

#include <QObject>

#include <functional>

namespace Velora {

// Frees objects on the GUI thread once the events already posted there have been delivered.
// The views read the Model's records through pointers carried by queued notifications; an object
// handed here outlives every notification queued before it. Whatever is still pending when the
// deleter goes is freed then.
class DeferredDeleter : public QObject
{
    Q_OBJECT
public:
    // Lives on the application's thread (the thread creating it when there is no application).
    DeferredDeleter();
    ~DeferredDeleter() override;

    // Runs dispose on the deleter's thread after the events posted there so far. Any thread.
    void dispose(std::function<void()> dispose);

    template <typename T> void release(T* object)
    {
        if (object)
            dispose([object] { delete object; });
    }
    template <typename T> void releaseAll(const QList<T*>& objects)
    {
        if (!objects.isEmpty())
            dispose([objects] { qDeleteAll(objects); });
    }

private:
    void runOldest();

    WorkQueue<std::function<void()>> m_pending;
};

} // namespace Velora
