#pragma once

#include <QByteArray>
#include <QString>

namespace Velora {

// Payload of a preset rename: the preset's id and a name.
struct PresetIdAndName
{
    QByteArray presetId;
    QString name;
};

} // namespace Velora
