/*
 * Streams a clip list into an open device as one XML document, from the top down: root element,
 * general block, the clips, then the closing tags. The first step that returns false ends the
 * save, and what has been written so far stays on the device unfinished. The clip being written is
 * remembered in m_item, so that the failure text kept for the user can name it. The base class
 * keeps its error state once a write has failed, so one check per block is enough.
 */
#include "model/ProjectFileWriter.h"

#include "model/XmlBlocks.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDevice>

namespace Velora {

ProjectFileWriter::ProjectFileWriter(bool timeline, const QList<SequenceItem*>* items,
                                     const SequenceItem* current)
    : m_timeline(timeline), m_items(items), m_current(current), m_item(nullptr)
{
}

bool ProjectFileWriter::writeToXML(QIODevice* device)
{
    if (!device || !m_items) {
        qDebug() << "Error while writing file to disk, file or list is null";
        m_failure = failureText();
        return false;
    }
    setDevice(device);
    setAutoFormatting(true);
    writeStartDocument();
    writeStartElement(QStringLiteral("Project"));
    if (hasError()) {
        qDebug() << "Error while writing begining of file.";
        m_failure = failureText();
        return false;
    }
    if (!XmlBlocks::writeGeneral(*this)) {
        qDebug() << "Error while writing general information to project file.";
        m_failure = failureText();
        return false;
    }
    if (!writeSequenceItemsToXML()) {
        qDebug() << "Error while writing items list to project file.";
        m_failure = failureText();
        return false;
    }
    if (!finishWritingToXML()) {
        qDebug() << "Error while writing end of file.";
        m_failure = failureText();
        return false;
    }
    return true;
}

// The device's own error comes first, as it says more than the name of the clip it struck. A
// device that is no file, or a null one, makes the cast null and falls through to the other two
// texts.
QString ProjectFileWriter::failureText() const
{
    auto* file = qobject_cast<QFileDevice*>(device());
    if (file && file->error() != QFileDevice::NoError)
        return file->errorString();
    if (m_item && m_item->getAsset()) {
        return QCoreApplication::translate("ProjectFileWriter", "The clip %1 could not be written.")
            .arg(m_item->getAsset()->path);
    }
    return QCoreApplication::translate("ProjectFileWriter", "The project could not be written.");
}

bool ProjectFileWriter::writeSequenceItemsToXML()
{
    writeStartElement(QStringLiteral("SequenceItems"));
    writeAttribute(QStringLiteral("timeline"), m_timeline ? QStringLiteral("1") : QStringLiteral("0"));
    // The loader compares this count with the number of clips listed to tell a damaged file.
    writeAttribute(QStringLiteral("total-items"), QString::number(m_items->size()));
    for (int position = 0; position < m_items->size(); ++position) {
        m_item = m_items->at(position);
        if (!writeSingleSequenceItemToXML(position)) {
            qDebug() << "Error while writing sequence item.";
            return false;
        }
    }
    // Past the last clip, a failure must not be blamed on it.
    m_item = nullptr;
    writeEndElement();
    return !hasError();
}

bool ProjectFileWriter::writeSingleSequenceItemToXML(const int& position)
{
    // A null clip, or one without asset or settings, fails the whole save before its element is
    // opened.
    const AssetMetadata* asset = m_item ? m_item->getAsset() : nullptr;
    if (!asset || !m_item->getSettings())
        return false;
    writeStartElement(QStringLiteral("SequenceItem"));
    writeAttribute(QStringLiteral("position"), QString::number(position));
    writeTextElement(QStringLiteral("AssetUUID"), QString::fromLatin1(asset->id.toHex()));
    XmlBlocks::writeExactTextElement(*this, QStringLiteral("AssetPath"), asset->path);
    writeTextElement(QStringLiteral("SequenceUUID"), m_item->getUuid().toString());
    writeTextElement(QStringLiteral("StartFrame"), QString::number(m_item->getStartingPoint()));
    writeTextElement(QStringLiteral("EndFrame"), QString::number(m_item->getEndingPoint()));
    // Matched by UUID, not by address; without a current clip every entry gets 0.
    const bool current = m_current && m_current->getUuid() == m_item->getUuid();
    writeTextElement(QStringLiteral("Current"), current ? QStringLiteral("1") : QStringLiteral("0"));
    writeTextElement(QStringLiteral("PresetUUID"), QString::fromLatin1(m_item->getPresetUUID().toHex()));
    if (!XmlBlocks::writeClipSettings(*this, *m_item->getSettings())) {
        qDebug() << "Error while writing clipsettings.";
        return false;
    }
    writeEndElement();
    return !hasError();
}

bool ProjectFileWriter::finishWritingToXML()
{
    // Closes "Project", the one element still open here.
    writeEndElement();
    writeEndDocument();
    if (hasError()) {
        qDebug() << "Project file written with error...";
        return false;
    }
    return true;
}

} // namespace Velora
