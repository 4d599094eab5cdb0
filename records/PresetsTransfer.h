#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QVector>

#include <tuple>

namespace Velora {

// A move or copy request between preset groups: source group id, target group id, the ids of the
// presets (each the text form of the preset's UUID).
using PresetsTransfer = std::tuple<int, int, QVector<QByteArray>>;

} // namespace Velora

Q_DECLARE_METATYPE(Velora::PresetsTransfer)
