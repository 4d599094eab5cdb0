#include "model/DeferredDeleter.h"

#include <QCoreApplication>
#include <QThread>

namespace Velora {

DeferredDeleter::DeferredDeleter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

DeferredDeleter::~DeferredDeleter()
{
    // Posted calls die with this object; run what they would have run.
    while (!m_pending.empty()) {
        std::function<void()> dispose = std::move(m_pending.front());
        m_pending.pop_front();
        dispose();
    }
}

void DeferredDeleter::dispose(std::function<void()> dispose)
{
    {
        QMutexLocker lock(&m_mutex);
        m_pending.push_back(std::move(dispose));
    }
    // One posted call per batch: they arrive in posting order, each after the events posted before it.
    QMetaObject::invokeMethod(this, &DeferredDeleter::runOldest, Qt::QueuedConnection);
}

void DeferredDeleter::runOldest()
{
    std::function<void()> dispose;
    {
        QMutexLocker lock(&m_mutex);
        if (m_pending.empty())
            return;
        dispose = std::move(m_pending.front());
        m_pending.pop_front();
    }
    dispose();
}

} // namespace Velora
