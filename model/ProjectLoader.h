#pragma once

#include <QElapsedTimer>
#include <QString>

namespace Velora {

class Controller;

// Loads a project file on the GUI thread and hands its clips to the Model through the
// Controller: clear, one clip at a time, done. The file is read before the project is cleared,
// so a file that cannot be read changes nothing. The load processes events as it goes, so it
// refuses to start again until it has finished. Failures about the autosave project are logged
// only. A load can be cancelled (the window closing): it then stops at its next read or clip.
class ProjectLoader
{
public:
    explicit ProjectLoader(Controller* controller);

    // False when the file could not be opened or read, or while a load is running already.
    bool load(const QString& path);
    bool isLoading() const { return m_loading; }
    // Ends the running load early, silently; nothing once no load runs.
    void cancel();

private:
    bool loadFile(const QString& path, bool autosave);
    // Processes pending events now and then; false once the load was cancelled.
    bool keepGoing();

    Controller* m_controller;
    bool m_loading = false;
    bool m_cancelled = false;
    QElapsedTimer m_sinceEvents;
};

} // namespace Velora
