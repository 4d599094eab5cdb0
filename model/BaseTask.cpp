/*
 * Frees a clip's settings before the clip itself, which supplies the settings pointer.
 */
#include "model/BaseTask.h"

#include "records/SequenceItem.h"

namespace Velora {

BaseTask::~BaseTask() = default;

void BaseTask::SequenceItemDeleter::operator()(SequenceItem* item) const
{
    if (!item)
        return;
    delete item->getSettings();
    delete item;
}

} // namespace Velora
