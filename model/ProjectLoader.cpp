#include "model/ProjectLoader.h"

#include "model/BaseTask.h"
#include "model/CancellableDevice.h"
#include "model/Controller.h"
#include "model/ProjectFileReader.h"
#include "records/PathsHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace Velora {

ProjectLoader::ProjectLoader() = default;

ProjectLoader::ProjectLoader(Controller* controller)
{
    connect(this, &ProjectLoader::fileToBeLoaded, controller, &Controller::newFileToLoad);
    connect(this, &ProjectLoader::clipRead, controller, &Controller::sequenceItemToBeAddedToShotList);
    connect(this, &ProjectLoader::fileLoaded, controller, &Controller::newFileLoaded);
}

bool ProjectLoader::load(const QString& path)
{
    if (m_loading) {
        qDebug() << "A project is being loaded already, not loading" << path;
        return false;
    }
    m_loading = true;
    m_cancelled = false;
    const bool loaded = loadFile(path, path == PathsHelper::instance()->autosaveProjectPath());
    m_loading = false;
    return loaded;
}

void ProjectLoader::cancel()
{
    if (m_loading)
        m_cancelled = true;
}

bool ProjectLoader::keepGoing()
{
    // Every clip processing all events would repaint the window for each one.
    if (m_sinceEvents.hasExpired(16)) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    return !m_cancelled;
}

bool ProjectLoader::loadFile(const QString& path, bool autosave)
{
    QFile file(path);
    // Only a local regular file: a FIFO would block the open, a folder or device is no project.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (autosave)
            qDebug() << "Can't open selected file";
        else
            qCritical() << "Can't open selected file";
        return false;
    }
    // Read first: a file that cannot be read leaves the open project as it was, so the
    // autosave never replaces a good project with an empty one.
    m_sinceEvents.start();
    CancellableDevice device(&file, [this] { return keepGoing(); });
    ProjectFileReader reader;
    const bool read = reader.read(&device);
    if (!reader.leftOutPaths().isEmpty() && !m_cancelled) {
        const char* leftOut =
            QT_TRANSLATE_NOOP("ProjectLoader", "The project file %1 lists clips whose paths a project file "
                                               "cannot hold. They were left out:\n%2");
        qCritical().noquote() << QCoreApplication::translate("ProjectLoader", leftOut)
                                     .arg(path, reader.leftOutPaths().join(QLatin1Char('\n')));
    }
    if (!read || m_cancelled) {
        if (m_cancelled)
            qDebug() << "Project load cancelled:" << path;
        else if (!autosave)
            qCritical() << "Can't load selected file.";
        return false;
    }
    if (reader.declaredItems() != reader.listedItems()) {
        const char* damaged = QT_TRANSLATE_NOOP(
            "ProjectLoader", "The project file %1 is damaged: it counts %2 clips and lists %3. "
                             "The clips that could be read are loaded; check them before you save.");
        qCritical().noquote() << QCoreApplication::translate("ProjectLoader", damaged)
                                     .arg(path)
                                     .arg(reader.declaredItems())
                                     .arg(reader.listedItems());
    }
    emit fileToBeLoaded(path);
    QList<SequenceItem*> items = reader.takeItems();
    // What the clearing set off is handled before the first clip arrives.
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
    bool going = !m_cancelled;
    while (going && !items.isEmpty()) {
        emit clipRead(items.takeFirst());
        going = keepGoing();
    }
    if (!going) {
        // The Model stays loading, so half the project is never saved over the file.
        qDebug() << "Project load cancelled:" << path;
        for (SequenceItem* item : qAsConst(items))
            BaseTask::SequenceItemDeleter()(item);
        return false;
    }
    emit fileLoaded();
    return true;
}

} // namespace Velora
