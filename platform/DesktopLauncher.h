#pragma once

#include <QString>

#include <functional>

namespace Velora {

// Shows a folder in the desktop's file browser. The opening itself can be replaced, so that
// tests see which folder would open without starting a program.
class DesktopLauncher
{
public:
    // Opens one existing folder; true when the browser was started.
    using Opener = std::function<bool(const QString& folder)>;

    // Opens path when it is an existing folder; otherwise the folder that holds it (the nearest
    // one that exists), as close as xdg-open comes to selecting a file.
    static bool showInFolder(const QString& path);
    // The folder showInFolder would open for path.
    static QString folderToOpen(const QString& path);

    // Replaces the opener and answers the previous one; an empty opener restores xdg-open.
    static Opener setOpener(Opener opener);
};

} // namespace Velora
