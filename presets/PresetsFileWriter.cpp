/*
 * Writes a preset group as one XML document: the root with name and id, the general block, the
 * presets and, when asked for, the thumbnails. writeGroupToFile runs these steps in order and
 * stops at the first that fails; the steps take no arguments and find the group and the preset in
 * members set just before. What was written before a failure stays on the device, so the document
 * is complete only when the call returns true.
 */
#include "presets/PresetsFileWriter.h"

#include "model/XmlBlocks.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QDataStream>
#include <QDebug>
#include <QVector>

#include <algorithm>
#include <utility>
#include <vector>

namespace Velora {

PresetsFileWriter::PresetsFileWriter(ThumbnailSource thumbnails)
    : m_thumbnails(std::move(thumbnails)), m_group(nullptr), m_preset(nullptr)
{
}

bool PresetsFileWriter::writeGroupToFile(QIODevice* device, const PresetGroup* group, bool withThumbnails)
{
    if (!device || !group) {
        qDebug() << "Error while writing file to disk, file or list is null";
        return false;
    }
    // Borrowed, not copied: the steps below read the group through this pointer, so it must stay
    // alive and unchanged until the call returns.
    m_group = group;
    setDevice(device);
    if (!writeFileBeginning()) {
        qDebug() << "Error while writing begining of file.";
        return false;
    }
    if (!XmlBlocks::writeGeneral(*this)) {
        qDebug() << "Error while writing general information to preset file.";
        return false;
    }
    if (!writePresets()) {
        qDebug() << "Error while writing items list to preset file.";
        return false;
    }
    // Without thumbnails the element is left out altogether, so PresetsFileReader::hasThumbnails()
    // stays false for such a document.
    if (withThumbnails && !writeThumbnails()) {
        qDebug() << "Error while writing thumbnails to file.";
        return false;
    }
    if (!finishWriting()) {
        qDebug() << "Error while writing end of file.";
        return false;
    }
    return true;
}

// QDataStream writes a QImage as a 32-bit marker, 1 for a picture and 0 for a null one, and then
// the picture as PNG. PresetsFileReader::decodeThumbnail takes this form apart, so the two must
// change together.
QByteArray PresetsFileWriter::encodeThumbnail(const QImage& image)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << image;
    return bytes;
}

bool PresetsFileWriter::writeFileBeginning()
{
    setAutoFormatting(true);
    writeStartDocument();
    // Left open here, so that the later blocks land inside it; finishWriting closes it.
    writeStartElement(QStringLiteral("PresetGroup"));
    writeAttribute(QStringLiteral("name"), m_group->getName());
    writeAttribute(QStringLiteral("id"), QString::number(m_group->getId()));
    return !hasError();
}

bool PresetsFileWriter::writePresets()
{
    const PresetsByUuid* presets = m_group->getPresets();
    writeStartElement(QStringLiteral("Presets"));
    // The reader fails a list that holds fewer children than this count, so a preset that cannot
    // be written has to end the write and must not just be left out.
    writeAttribute(QStringLiteral("total-items"), QString::number(presets ? presets->size() : 0));
    if (presets) {
        // In the order of their numbers, not the hash's, which differs from run to run: an
        // unchanged group writes the same bytes again.
        std::vector<const Preset*> ordered(presets->cbegin(), presets->cend());
        // The id breaks ties: two presets that both have number 4 come out in the order of their
        // ids, so the order is fixed for them too.
        std::sort(ordered.begin(), ordered.end(), [](const Preset* a, const Preset* b) {
            return std::make_pair(a->getNumber(), a->getId()) < std::make_pair(b->getNumber(), b->getId());
        });
        for (const Preset* preset : ordered) {
            m_preset = preset;
            if (!writeSinglePreset()) {
                qDebug() << "Error while writing sequence item.";
                return false;
            }
        }
    }
    writeEndElement();
    return !hasError();
}

bool PresetsFileWriter::writeSinglePreset()
{
    // A preset without settings fails the whole group through writePresets; the reader would not
    // accept one without them.
    if (!m_preset->getSettings())
        return false;
    writeStartElement(QStringLiteral("Preset"));
    // The reader asks for these children in this same order, the settings last.
    writeTextElement(QStringLiteral("PresetUUID"), QString::fromLatin1(m_preset->getId()));
    writeTextElement(QStringLiteral("PresetName"), m_preset->getName());
    writeTextElement(QStringLiteral("PresetNumber"), QString::number(m_preset->getNumber()));
    if (!XmlBlocks::writeClipSettings(*this, *m_preset->getSettings())) {
        qDebug() << "Error while writing clipsettings.";
        return false;
    }
    writeEndElement();
    return !hasError();
}

bool PresetsFileWriter::writeThumbnails()
{
    // The count comes first, so the images are encoded before the element opens.
    QVector<std::pair<QByteArray, QByteArray>> encoded;
    // Without a thumbnail source, or when every image is null, the element is still written, with
    // total-items 0.
    if (const PresetsByUuid* presets = m_group->getPresets(); presets && m_thumbnails) {
        for (const Preset* preset : *presets) {
            const QImage image = m_thumbnails(preset->getId());
            if (!image.isNull())
                encoded.append({preset->getId(), encodeThumbnail(image).toBase64()});
        }
    }
    writeStartElement(QStringLiteral("Thumbnails"));
    writeAttribute(QStringLiteral("total-items"), QString::number(encoded.size()));
    for (const auto& [id, data] : qAsConst(encoded)) {
        writeStartElement(QStringLiteral("Thumbnail"));
        writeTextElement(QStringLiteral("ThumbnailUUID"), QString::fromLatin1(id));
        writeStartElement(QStringLiteral("ThumbnailDATA"));
        writeCharacters(QString::fromLatin1(data));
        writeEndElement();
        writeEndElement();
    }
    writeEndElement();
    return !hasError();
}

bool PresetsFileWriter::finishWriting()
{
    // Closes PresetGroup, the last element still open.
    writeEndElement();
    writeEndDocument();
    if (hasError()) {
        qDebug() << "Preset file written with error...";
        return false;
    }
    qDebug() << "Preset file written";
    return true;
}

} // namespace Velora
