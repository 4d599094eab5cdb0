#pragma once

#include <QString>

namespace Velora {

// The start-up checks: OpenGL host, example presets and preview placeholders.
class ResourcesHelper
{
public:
    static bool checkHostCapabilities();
    static bool checkExamplePresets(bool inUserFolder);
    static bool installExamplePresets();
    static bool checkPlaceholders();
    // Recursive copy that never overwrites and never follows symbolic links. False when a file
    // that was not there yet could not be copied.
    static bool copyFolder(const QString& source, const QString& destination);

    // The example preset file and the thumbnails that must come with it.
    static const char* const ExamplePresetsFile;
    static const char* const ExampleThumbnails[8];
};

} // namespace Velora
