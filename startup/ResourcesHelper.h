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
    // True once the examples are in the user's folder, or when they could not all be put there:
    // entries of the user's stand where some belong (they stay as they are), or a copy failed
    // (a full disk, a folder the user may not write in); each is said in a critical message.
    // False only when the installed examples are incomplete.
    static bool installExamplePresets();
    static bool checkPlaceholders();
    // Recursive copy that never overwrites, removes or renames anything in the destination, and
    // never follows symbolic links of the source (those of the destination to folders it does).
    // False when a file that was not there yet could not be copied (listed in failures as
    // "path: reason"; nothing is left under its name); what else stands where a file or folder
    // of the source belongs is left and listed in inTheWay.
    static bool copyFolder(const QString& source, const QString& destination, QStringList* inTheWay = nullptr,
                           QStringList* failures = nullptr);

    // The example preset file and the thumbnails that must come with it.
    static const char* const ExamplePresetsFile;
    static const char* const ExampleThumbnails[8];
};

} // namespace Velora
