#pragma once

#include <QString>
#include <QStringList>

namespace Velora {

// The start-up checks: OpenGL host, example presets and preview placeholders.
class ResourcesHelper
{
public:
    static bool checkHostCapabilities();
    static bool checkExamplePresets(bool inUserFolder);
    // True once the examples are in the user's folder, or when only entries of the user's stand
    // where some belong (said in a critical message; they stay as they are).
    static bool installExamplePresets();
    static bool checkPlaceholders();
    // Recursive copy that never overwrites, removes or renames anything in the destination, and
    // never follows symbolic links of the source (those of the destination to folders it does).
    // False when a file that was not there yet could not be copied; what else stands where a
    // file or folder of the source belongs is left and listed in inTheWay.
    static bool copyFolder(const QString& source, const QString& destination,
                           QStringList* inTheWay = nullptr);

    // The example preset file and the thumbnails that must come with it.
    static const char* const ExamplePresetsFile;
    static const char* const ExampleThumbnails[8];
};

} // namespace Velora
