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
    while (const std::optional<std::function<void()>> dispose = m_pending.tryPop())
        (*dispose)();
}

void DeferredDeleter::dispose(std::function<void()> dispose)
{
    m_pending.push(std::move(dispose));
    // One posted call per batch: they arrive in posting order, each after the events posted before it.
    QMetaObject::invokeMethod(this, &DeferredDeleter::runOldest, Qt::QueuedConnection);
}

void DeferredDeleter::runOldest()
{
    if (const std::optional<std::function<void()>> dispose = m_pending.tryPop())
        (*dispose)();
}

} // namespace Velora
