/*
 * Turns one preset group document into a PresetGroup, a general block and a hash of decoded
 * thumbnails. read() walks the stream and hands each known start element to its reader. Both list
 * elements go through readList, which calls a parse method for each item, and that method walks
 * only its own element's children. Failures travel in two ways: a false return from a reader, and
 * the XML parser's own error state, which stops the loop and decides the result. The group exists
 * only once read() has run.
 */
#include "presets/PresetsFileReader.h"

#include "model/XmlBlocks.h"
#include "model/XmlChildWalk.h"
#include "records/BoundedImageReader.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QUuid>

#include <limits>

namespace Velora {

// Starts at -1 so that a preset numbered 0 still raises it; a document without a readable number
// leaves it at -1.
PresetsFileReader::PresetsFileReader() : m_highestPresetNumber(-1), m_hasThumbnails(false) {}

PresetsFileReader::~PresetsFileReader() = default;

bool PresetsFileReader::read(QIODevice* device)
{
    setDevice(device);
    // The root attributes and the presets go into this group, so it must exist before the loop. Id
    // 0 and the empty name stay when the document has no PresetGroup element.
    m_group = std::make_unique<PresetGroup>(0, QString());
    // The first error says the most: a thumbnail's own, or where the XML broke off.
    auto fail = [this](const char* message) {
        if (!hasError())
            raiseError(QCoreApplication::translate("PresetsFileReader", message));
    };
    // Elements are matched by name at whatever depth they turn up. The root is not consumed as a
    // whole: only its attributes are taken, and its children come up as the next start elements.
    while (!atEnd() && !hasError()) {
        readNext();
        if (!isStartElement())
            continue;
        if (name() == QLatin1String("PresetGroup")) {
            if (!readRootAttributes()) {
                fail("Error while reading PresetsGroup Attributes information from preset file");
                break;
            }
        } else if (name() == QLatin1String("General")) {
            if (!XmlBlocks::readGeneral(*this, &m_general)) {
                fail("Error while reading General information from preset file");
                break;
            }
        } else if (name() == QLatin1String("Presets")) {
            // A single bad preset does not end up here: the list fails only for a missing or
            // unreadable count, too few children or an error in the parser.
            if (!readPresets()) {
                fail("Error while reading through preset file");
                break;
            }
        } else if (name() == QLatin1String("Thumbnails")) {
            if (!readThumbnails()) {
                fail("Error while reading through presets thumbnails");
                break;
            }
            // Set only after the whole list was read. A list with total-items 0 counts as well,
            // although it brings no image.
            m_hasThumbnails = true;
        }
    }
    return XmlBlocks::reportParserError(*this);
}

bool PresetsFileReader::readRootAttributes()
{
    if (name() != QLatin1String("PresetGroup")) {
        qDebug() << "Error while parsing the root item";
        return false;
    }
    const QXmlStreamAttributes attributes = this->attributes();
    // Name and id are both checked before the group is touched, so a refused root leaves the group
    // as read() made it.
    if (!attributes.hasAttribute(QLatin1String("name"))) {
        qDebug() << "Preset group reading error!";
        return false;
    }
    bool ok = false;
    const int id = attributes.value(QLatin1String("id")).toInt(&ok);
    if (!ok) {
        qDebug() << "total items number reading error!";
        return false;
    }
    m_group->setName(attributes.value(QLatin1String("name")).toString());
    m_group->setId(id);
    return true;
}

bool PresetsFileReader::readList(const char* element, const char* wrongElement,
                                 bool (PresetsFileReader::*parse)(), const char* itemFailed, bool failOnItem)
{
    if (name() != QLatin1String(element)) {
        qDebug() << wrongElement;
        return false;
    }
    bool ok = false;
    const int total = attributes().value(QLatin1String("total-items")).toInt(&ok);
    if (!ok) {
        qDebug() << "total items number reading error!";
        return false;
    }
    // The count is a promise only: items are counted as they are read, never allocated ahead.
    XmlChildWalk walk(*this);
    // With total-items 3 and two children, the third round finds none and the list fails; with
    // five children, three are read. A zero or negative count reads nothing and succeeds.
    for (int round = 0; round < total; ++round) {
        if (!walk.next())
            return false;
        const bool read = (this->*parse)();
        // Done before the result is looked at, so that the walk can also go on after an item that
        // failed.
        walk.childDone();
        if (!read) {
            qDebug() << itemFailed;
            if (failOnItem)
                return false;
        }
    }
    // Items beyond the count are left unread.
    walk.finish();
    return !hasError();
}

bool PresetsFileReader::readPresets()
{
    return readList("Presets", "Error while parsing the presets list", &PresetsFileReader::parsePreset,
                    "Could not read preset item, skiping current", false);
}

bool PresetsFileReader::parsePreset()
{
    if (name() != QLatin1String("Preset")) {
        // Skipped up to its end tag, so the list goes on behind it; it still uses up one of the
        // counted items.
        skipCurrentElement();
        return false;
    }
    XmlChildWalk walk(*this);
    const bool read = readPresetFields(walk);
    // Whatever failed, the next preset is read from its own start.
    walk.finish();
    return read && !hasError();
}

// Takes the id, the name, the number and the clip settings in that order, and gives up at the
// first that fails. The Preset is made only when all four are there, so a failed one leaves
// nothing in the group.
bool PresetsFileReader::readPresetFields(XmlChildWalk& walk)
{
    if (!walk.next(QStringLiteral("PresetUUID"))) {
        qDebug() << "PresetUUID reading error!";
        return false;
    }
    const QString uuidText = walk.text();
    // Text that is no UUID also gives a null QUuid, so the test below catches malformed ids as
    // well as missing ones.
    const QUuid uuid(uuidText);
    // A null UUID would be the default thumbnail's.
    if (uuidText.isEmpty() || uuid.isNull()) {
        qDebug() << "PresetUUID reading error!";
        return false;
    }
    if (!walk.next(QStringLiteral("PresetName"))) {
        qDebug() << "PresetName reading error!";
        return false;
    }
    const QString presetName = walk.text();
    if (!walk.next(QStringLiteral("PresetNumber"))) {
        qDebug() << "Preset Number reading error!";
        return false;
    }
    bool ok = false;
    // 2147483647 is the largest number accepted; 2147483648 still fits a uint but is refused.
    const uint number = walk.text().toUInt(&ok);
    // Numbers beyond the signed range would make the next new number wrap.
    if (!ok || number > uint(std::numeric_limits<int32_t>::max())) {
        qDebug() << "Preset Number reading error!";
        return false;
    }
    // Raised before the settings are read, so a preset that fails on its settings still counts
    // here. Numbers 3, 7 and 5 give 7.
    if (int32_t(number) > m_highestPresetNumber)
        m_highestPresetNumber = int32_t(number);
    ClipSettings* settings = XmlBlocks::readClipSettingsChild(*this, walk);
    if (!settings)
        return false;
    auto* preset = new Preset;
    preset->setUuid(uuid);
    preset->setName(presetName);
    preset->setNumber(int32_t(number));
    preset->setSettings(settings);
    m_group->addPreset(preset);
    return true;
}

bool PresetsFileReader::readThumbnails()
{
    // One image that cannot be read fails the whole file.
    return readList("Thumbnails", "Error while parsing the thumbnail list group",
                    &PresetsFileReader::parseThumbnail, "Could not read preset thumbnail", true);
}

bool PresetsFileReader::parseThumbnail()
{
    if (name() != QLatin1String("Thumbnail")) {
        qDebug() << "Error while parsing the thumbnail (parser got:" << name();
        skipCurrentElement();
        return false;
    }
    XmlChildWalk walk(*this);
    const bool read = readThumbnailFields(walk);
    walk.finish();
    return read && !hasError();
}

// Expects the id first and the picture after it. A missing or wrong field only returns false, and
// read() then raises its general message; a picture that cannot be decoded raises its own error
// here, naming the preset, which read() keeps.
bool PresetsFileReader::readThumbnailFields(XmlChildWalk& walk)
{
    if (!walk.next()) {
        qDebug() << "ThumbnailUUID reading error (parser got:" << name();
        return false;
    }
    if (walk.name() != QLatin1String("ThumbnailUUID")) {
        qDebug() << "ThumbnailUUID reading error (parser got:" << walk.name();
        return false;
    }
    const QString uuidText = walk.text();
    const QUuid uuid(uuidText);
    if (uuidText.isEmpty() || uuid.isNull()) {
        qDebug() << "ThumbnailUUID reading error!";
        return false;
    }
    if (!walk.next(QStringLiteral("ThumbnailDATA"))) {
        qDebug() << "ThumbnailDATA reading error!";
        return false;
    }
    const QString data = walk.text();
    if (data.isEmpty())
        qDebug() << "Thumbnail data reading error!";
    QString failure;
    // Characters outside the Base64 alphabet, such as line breaks, are ignored in decoding. Empty
    // data is not decoded at all, so failure stays empty and the message below brings its own
    // reason.
    const QImage image =
        data.isEmpty() ? QImage() : decodeThumbnail(QByteArray::fromBase64(data.toLatin1()), &failure);
    if (image.isNull()) {
        qWarning() << "Preset Thumbnails from file could not be read.";
        raiseError(
            QCoreApplication::translate("PresetsFileReader", "The thumbnail of preset %1 cannot be read: %2")
                .arg(uuidText, data.isEmpty() ? QCoreApplication::translate("PresetsFileReader",
                                                                            "it holds no picture (0 bytes).")
                                              : failure));
        return false;
    }
    // The key is made from the parsed UUID, not from the file's text, so upper or lower case in
    // the file makes no difference. A second thumbnail for the same UUID replaces the first.
    m_thumbnails.insert(uuid.toByteArray(), image);
    return true;
}

QImage PresetsFileReader::decodeThumbnail(const QByteArray& bytes, QString* failure)
{
    // The data-stream form: a big-endian 1, then the image as a PNG file. The size is checked
    // before decoding so that a header claiming a huge picture allocates nothing.
    QDataStream stream(bytes);
    qint32 marker = 0;
    // QDataStream reads big-endian unless told otherwise. Fewer than four bytes set its status,
    // and a null image is streamed as 0, so both end in the refusal below.
    stream >> marker;
    if (marker != 1 || stream.status() != QDataStream::Ok) {
        if (failure)
            *failure = QCoreApplication::translate("PresetsFileReader", "it is not a stored picture.");
        return QImage();
    }
    // Only the PNG the format writes: a payload in another format is not decoded.
    const BoundedImageReader reader("png", QSize(MaxThumbnailSide, MaxThumbnailSide));
    // The PNG starts right behind the four marker bytes. A null image from the reader passes
    // through fitThumbnail unchanged.
    return fitThumbnail(reader.readBytes(bytes.mid(int(sizeof(qint32))), failure));
}

const QSize PresetsFileReader::ThumbnailSize(512, 256);

// Keeps the proportions and never enlarges. A 4096 x 4096 picture is sampled to 512 x 512 and then
// filtered to 256 x 256; one of 1000 x 500 is within twice the size and is filtered straight to
// 512 x 256.
QImage PresetsFileReader::fitThumbnail(const QImage& image)
{
    if (image.width() <= ThumbnailSize.width() && image.height() <= ThumbnailSize.height())
        return image;
    // Smooth scaling costs in the source's pixels: a huge picture is first cut to twice the size
    // by sampling, then filtered.
    const QSize twice = ThumbnailSize * 2;
    const QImage sampled = image.width() > twice.width() || image.height() > twice.height()
                               ? image.scaled(twice, Qt::KeepAspectRatio, Qt::FastTransformation)
                               : image;
    return sampled.scaled(ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace Velora
