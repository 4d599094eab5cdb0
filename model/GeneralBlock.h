#pragma once

#include <QString>

namespace Velora {

// What the "General" block of a project or preset file says about the program that wrote it.
struct GeneralBlock
{
    float fileVersion = -1.0f;
    QString standaloneVersion;
    QString hostOS;
};

} // namespace Velora
