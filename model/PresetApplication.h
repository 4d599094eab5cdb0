#pragma once

#include <QByteArray>
#include <QList>

namespace Velora {

// Payload of applying a preset: the preset's id and the ids of the clips it goes to (none means
// the current clip).
struct PresetApplication
{
    QByteArray presetId;
    QList<QByteArray> sequenceItemIds;
};

} // namespace Velora
