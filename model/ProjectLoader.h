#pragma once

#include <QString>

namespace Velora {

class Controller;

// Loads a project file on the GUI thread and hands its clips to the Model through the
// Controller: clear, one clip at a time, done. The file is read before the project is cleared,
// so a file that cannot be read changes nothing. The load processes events as it goes, so it
// refuses to start again until it has finished. Failures about the autosave project are logged
// only.
class ProjectLoader
{
public:
    explicit ProjectLoader(Controller* controller);

    // False when the file could not be opened or read, or while a load is running already.
    bool load(const QString& path);
    bool isLoading() const { return m_loading; }

private:
    bool loadFile(const QString& path, bool autosave);

    Controller* m_controller;
    bool m_loading = false;
};

} // namespace Velora
