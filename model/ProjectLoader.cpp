#include "model/ProjectLoader.h"

#include "model/Controller.h"
#include "model/ProjectFileReader.h"
#include "records/PathsHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace Velora {

ProjectLoader::ProjectLoader(Controller* controller) : m_controller(controller) {}

bool ProjectLoader::load(const QString& path)
{
    if (m_loading) {
        qDebug() << "A project is being loaded already, not loading" << path;
        return false;
    }
    m_loading = true;
    const bool loaded = loadFile(path, path == PathsHelper::instance()->autosaveProjectPath());
    m_loading = false;
    return loaded;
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
    ProjectFileReader reader;
    if (!reader.read(&file)) {
        if (!autosave)
            qCritical() << "Can't load selected file.";
        return false;
    }
    if (reader.declaredItems() != reader.listedItems()) {
        const char* damaged = QT_TRANSLATE_NOOP("ProjectLoader",
                                                "The project file %1 is damaged: it counts %2 clips and lists %3. "
                                                "The clips that could be read are loaded; check them before you save.");
        qCritical().noquote() << QCoreApplication::translate("ProjectLoader", damaged)
                                     .arg(path)
                                     .arg(reader.declaredItems())
                                     .arg(reader.listedItems());
    }
    m_controller->newFileToLoad(path);
    for (SequenceItem* item : reader.takeItems()) {
        m_controller->sequenceItemToBeAddedToShotList(item);
        QCoreApplication::processEvents();
    }
    m_controller->newFileLoaded();
    return true;
}

} // namespace Velora
