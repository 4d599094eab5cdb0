#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace Velora {

class Controller;
class SequenceItem;

// Loads a project file on the GUI thread and hands its clips on by signals: the file about to
// be loaded (the Model clears the shot list), one clip at a time, done. The file is read before
// anything is sent, so a file that cannot be read changes nothing. The load processes events as
// it goes (once before the first clip, so that the clearing is seen first), so it refuses to
// start again until it has finished. Failures about the autosave project are logged only. A load
// can be cancelled (the window closing): it then stops at its next read or clip.
class ProjectLoader : public QObject
{
    Q_OBJECT
public:
    // The signals go wherever the owner connects them; the main window passes them on as its own.
    ProjectLoader();
    // The signals go straight to the Controller's loading slots.
    explicit ProjectLoader(Controller* controller);

    // False when the file could not be opened or read, or while a load is running already.
    bool load(const QString& path);
    bool isLoading() const { return m_loading; }
    // Ends the running load early, silently; nothing once no load runs.
    void cancel();

Q_SIGNALS:
    void fileToBeLoaded(const QString& path);
    // One clip read from the file; it belongs to the receiver.
    void clipRead(Velora::SequenceItem* item);
    void fileLoaded();

private:
    bool loadFile(const QString& path, bool autosave);
    // Processes pending events now and then; false once the load was cancelled.
    bool keepGoing();

    bool m_loading = false;
    bool m_cancelled = false;
    QElapsedTimer m_sinceEvents;
};

} // namespace Velora
