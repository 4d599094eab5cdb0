#pragma once

#include "model/GeneralBlock.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

#include <memory>

class QIODevice;

namespace Velora {

class SequenceItem;
class XmlCharacterRepair;
class XmlChildWalk;

// Reads a project file into clips, in position order. A clip that cannot be read is dropped
// and the walk goes on with the next one; a failure in "General" or in the list's attributes,
// a list of which no clip could be read, or a document that is not a project fails the read.
// Characters that XML cannot hold do not end the read: a clip whose path held one is left out
// and named, the rest is read on. Lives for one load.
class ProjectFileReader : public QXmlStreamReader
{
public:
    ProjectFileReader();
    ProjectFileReader(const ProjectFileReader&) = delete;
    ProjectFileReader& operator=(const ProjectFileReader&) = delete;
    // Deletes the clips nobody took, with their settings.
    ~ProjectFileReader();

    bool read(QIODevice* device);
    bool readSequenceItems();
    bool parseSequenceItem();

    float fileVersion() const { return m_general.fileVersion; }
    const QString& standaloneVersion() const { return m_general.standaloneVersion; }
    const QString& hostOS() const { return m_general.hostOS; }
    bool timeline() const { return m_timeline; }
    const QList<SequenceItem*>& items() const { return m_items; }
    // The list's "total-items" and the clips it holds; they differ only in a damaged file.
    int declaredItems() const { return m_declaredItems; }
    int listedItems() const { return m_listedItems; }
    // The clips read; the caller owns them and their settings.
    QList<SequenceItem*> takeItems();
    // The paths of the clips left out because their paths held characters that XML cannot hold,
    // each of those shown as U+FFFD.
    const QStringList& leftOutPaths() const { return m_leftOutPaths; }

private:
    bool readSequenceItemFields(XmlChildWalk& walk, int position);

    GeneralBlock m_general;
    bool m_timeline = false;
    int m_declaredItems = 0;
    int m_listedItems = 0;
    QList<SequenceItem*> m_items;
    QStringList m_leftOutPaths;
    QElapsedTimer m_sinceEvents;
    std::unique_ptr<XmlCharacterRepair> m_repair;
    QBuffer m_document;
};

} // namespace Velora
