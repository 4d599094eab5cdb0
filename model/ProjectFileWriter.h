#pragma once

#include <QList>
#include <QXmlStreamWriter>

class QIODevice;

namespace Velora {

class SequenceItem;

// Writes the shot list as a project file: "Project" holding the "General" block and one
// "SequenceItem" per clip in shot-list order. Lives for one save.
class ProjectFileWriter : public QXmlStreamWriter
{
public:
    ProjectFileWriter(bool timeline, const QList<SequenceItem*>* items, const SequenceItem* current);

    // The whole document into the open device; false (after a debug line) at the first failure.
    bool writeToXML(QIODevice* device);
    bool writeSequenceItemsToXML();
    bool writeSingleSequenceItemToXML(const int& position);
    bool finishWritingToXML();
    // Why writeToXML failed, for the user.
    QString failure() const { return m_failure; }

private:
    QString failureText() const;

    bool m_timeline;
    const QList<SequenceItem*>* m_items;
    const SequenceItem* m_current;
    const SequenceItem* m_item;
    QString m_failure;
};

} // namespace Velora
