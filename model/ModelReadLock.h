#pragma once

#include "model/Controller.h"

#include "model/StateLock.h"

namespace Velora {

// Held while a view reads the records or the store's hashes handed over in a notification, so
// that no command on the task thread changes them meanwhile; a waiting view goes in before the
// next command. Without a Controller it holds nothing.
class ModelReadLock : public StateLock::ReadGuard
{
public:
    explicit ModelReadLock(const Controller* controller)
        : ReadGuard(controller ? controller->modelStateLock() : nullptr)
    {
    }
};

} // namespace Velora
