#pragma once

#include "model/Controller.h"

#include "model/StateLock.h"

namespace Velora {

// Held while a view reads the records or the store's hashes handed over in a notification, so
// that no command on the task thread changes them meanwhile; a waiting view goes in before the
// next command. Without a Controller it holds nothing.
class ModelReadLock
{
public:
    explicit ModelReadLock(const Controller* controller)
        : m_lock(controller ? controller->modelStateLock() : nullptr)
    {
        if (m_lock)
            m_lock->lockForRead();
    }
    ModelReadLock(const ModelReadLock&) = delete;
    ModelReadLock& operator=(const ModelReadLock&) = delete;
    ~ModelReadLock()
    {
        if (m_lock)
            m_lock->unlock();
    }

private:
    StateLock* m_lock;
};

} // namespace Velora
