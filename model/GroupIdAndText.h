#pragma once

#include <QString>

namespace Velora {

// Payload of a preset-group command that also carries a text (a new name, a file path).
struct GroupIdAndText
{
    int32_t groupId = 0;
    QString text;
};

} // namespace Velora
