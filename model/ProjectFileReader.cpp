/*
 * Parses a saved project into clips, the timeline mode and general data. read() loads the whole
 * device, repairs characters XML cannot hold, then hands the General and SequenceItems elements to
 * their readers. Each clip goes through parseSequenceItem() and readSequenceItemFields() into
 * m_items; one that cannot be read is logged and passed over, while a parser error or a list
 * without one readable clip ends the parse with an error. The reader owns the clips until
 * takeItems(). Pending events are processed between clips, so other code can run on the calling
 * thread meanwhile.
 */
#include "model/ProjectFileReader.h"

#include "media/MetadataManager.h"
#include "model/BaseTask.h"
#include "model/XmlBlocks.h"
#include "model/XmlCharacterRepair.h"
#include "model/XmlChildWalk.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace Velora {

ProjectFileReader::ProjectFileReader() = default;

ProjectFileReader::~ProjectFileReader()
{
    // Frees the clips nobody took; after takeItems() the list is empty, so none is freed twice.
    for (SequenceItem* item : qAsConst(m_items))
        BaseTask::SequenceItemDeleter()(item);
}

QList<SequenceItem*> ProjectFileReader::takeItems()
{
    // The exchange empties m_items: the caller now owns the clips, and a second call gets an empty
    // list.
    return std::exchange(m_items, {});
}

bool ProjectFileReader::read(QIODevice* device)
{
    if (!device) {
        qDebug() << "Can't read a project without a file";
        return false;
    }
    // Whole: one character that XML cannot hold would end the parse, and every clip with it.
    m_repair = std::make_unique<XmlCharacterRepair>(device->readAll());
    if (m_repair->replaced() > 0)
        qWarning() << "The project holds" << m_repair->replaced() << "characters that XML cannot hold";
    m_document.setData(m_repair->bytes());
    m_document.open(QIODevice::ReadOnly);
    setDevice(&m_document);
    // The first start element is taken for the root. Later ones are matched by name at whatever
    // depth they stand, and an unknown one is passed by reading on into its children.
    bool root = true;
    while (!atEnd() && !hasError()) {
        readNext();
        if (!isStartElement())
            continue;
        if (root) {
            root = false;
            // Any other document would load as an empty project.
            if (name() != QLatin1String("Project")) {
                raiseError(QCoreApplication::translate("ProjectFileReader",
                                                       "Error while reading through project file"));
                break;
            }
            continue;
        }
        if (name() == QLatin1String("General")) {
            if (!XmlBlocks::readGeneral(*this, &m_general)) {
                // Raised on the parser instead of returned, so that this failure reaches
                // reportParserError() below like a fault in the XML itself.
                raiseError(QCoreApplication::translate(
                    "ProjectFileReader", "Error while reading General information from project file"));
                break;
            }
        } else if (name() == QLatin1String("SequenceItems")) {
            if (!readSequenceItems()) {
                raiseError(QCoreApplication::translate("ProjectFileReader",
                                                       "Error while reading through project file"));
                break;
            }
        }
    }
    return XmlBlocks::reportParserError(*this);
}

bool ProjectFileReader::readSequenceItems()
{
    if (!isStartElement() || name() != QLatin1String("SequenceItems")) {
        qDebug() << "Error while parsing the sequenceitems list group";
        return false;
    }
    const QXmlStreamAttributes attributes = this->attributes();
    bool ok = false;
    const int timeline = attributes.value(QLatin1String("timeline")).toInt(&ok);
    if (!ok) {
        qDebug() << "Timeline mode reading error!";
        return false;
    }
    m_timeline = timeline != 0;
    // Checked against the clips, never used to allocate ahead.
    m_declaredItems = attributes.value(QLatin1String("total-items")).toInt(&ok);
    if (!ok) {
        qDebug() << "total items number reading error!";
        return false;
    }
    XmlChildWalk walk(*this);
    int read = 0;
    m_listedItems = 0;
    while (walk.next()) {
        ++m_listedItems;
        // Now and then only: each round of events repaints what the clips read so far changed.
        if (!m_sinceEvents.isValid() || m_sinceEvents.hasExpired(16)) {
            QCoreApplication::processEvents();
            // Restarted after the events, so the time they took does not count towards the next 16
            // ms.
            m_sinceEvents.start();
        }
        if (parseSequenceItem())
            ++read;
        else
            qDebug() << "Could not read sequence item, skiping current";
        walk.childDone();
    }
    walk.finish();
    if (hasError())
        return false;
    // A count that disagrees with the clips is damage: every clip there is read, so that a save
    // never writes the project's clips away.
    if (m_declaredItems != m_listedItems)
        qWarning() << "total items number" << m_declaredItems << "does not match the" << m_listedItems
                   << "clips listed";
    // An empty list is a valid project. With 3 clips listed, 1 read is enough, but 0 read is a
    // failure.
    return m_listedItems < 1 || read > 0;
}

bool ProjectFileReader::parseSequenceItem()
{
    bool read = false;
    if (name() == QLatin1String("SequenceItem")) {
        bool ok = false;
        const int position = attributes().value(QLatin1String("position")).toInt(&ok);
        if (!ok) {
            qDebug() << "Current item position reading error!";
        } else {
            // From here the reader stands somewhere inside the clip, so finish() closes the
            // element even when a field failed, and the skip below is left to clips whose fields
            // were not begun.
            XmlChildWalk walk(*this);
            read = readSequenceItemFields(walk, position);
            walk.finish();
            return read && !hasError();
        }
    }
    // Whatever failed, the walk goes on after this element.
    skipCurrentElement();
    return false;
}

bool ProjectFileReader::readSequenceItemFields(XmlChildWalk& walk, int position)
{
    auto text = [&walk](const char* name, const char* message, QString* value) {
        if (!walk.next(QLatin1String(name))) {
            qDebug() << message;
            return false;
        }
        *value = walk.text();
        return true;
    };
    auto frame = [&](const char* name, const char* missing, const char* unreadable, uint* value) {
        QString field;
        if (!text(name, missing, &field))
            return false;
        bool ok = false;
        *value = field.toUInt(&ok);
        if (!ok)
            qDebug() << unreadable;
        return ok;
    };

    QString field;
    if (!text("AssetUUID", "AssetUUID reading error!", &field))
        return false;
    // fromHex() skips characters that are not hex digits, so text without any comes out empty and
    // is refused.
    const QByteArray assetId = QByteArray::fromHex(field.toLatin1());
    if (assetId.isEmpty()) {
        qDebug() << "Asset UUID reading error!";
        return false;
    }
    QString path;
    if (!text("AssetPath", "AssetPath reading error!", &path))
        return false;
    if (path.isEmpty()) {
        qDebug() << "Asset path reading error!";
        return false;
    }
    if (m_repair->isDamaged(path)) {
        m_leftOutPaths << m_repair->shown(path);
        qWarning().noquote() << "Left out a clip whose path XML cannot hold:" << m_leftOutPaths.last();
        return false;
    }
    MetadataManager* service = MetadataManager::instance();
    // The id is tried first and the path only when the id is unknown. A record with another id is
    // logged, and the clip still loads with it.
    AssetMetadata* asset = service->metadataForId(assetId);
    if (!asset)
        asset = service->getMetadata(QFileInfo(path));
    if (asset->id != assetId) {
        qDebug() << "Asset reading error!";
        qDebug() << "generated one:" << asset->id.toHex() << " project one:" << assetId.toHex();
    }

    QString sequenceId;
    uint start = 0;
    uint end = 0;
    QString presetId;
    // Read in this order, stopping at the first failure. The text of Current goes into the scratch
    // field and is not used, but the element has to be there.
    if (!text("SequenceUUID", "SequenceUUID reading error!", &sequenceId) ||
        !frame("StartFrame", "StartFrame reading error!", "Start frame reading error!", &start) ||
        !frame("EndFrame", "EndFrame reading error!", "End frame reading error!", &end) ||
        !text("Current", "is Current reading error!", &field) ||
        !text("PresetUUID", "Preset UUID reading error!", &presetId))
        return false;
    // Read last: no step after it can fail, so no early return has to free the settings before the
    // item gets them.
    ClipSettings* settings = XmlBlocks::readClipSettingsChild(*this, walk);
    if (!settings)
        return false;
    auto* item = new SequenceItem(asset, settings, start, end, QUuid(sequenceId));
    item->setPresetUUID(QByteArray::fromHex(presetId.toLatin1()));
    // Clamped because earlier clips may have been left out: with 2 clips held, position 5 goes in
    // at 2, the end, and -1 at 0. A clip listed late with a low position moves the later ones up.
    m_items.insert(std::clamp(position, 0, int(m_items.size())), item);
    return true;
}

} // namespace Velora
