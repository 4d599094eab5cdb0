#pragma once

#include "model/GeneralBlock.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QXmlStreamReader>

#include <memory>

class QIODevice;

namespace Velora {

class PresetGroup;
class XmlChildWalk;

// Reads one preset group document, a group file or an exported group with its thumbnails. A
// preset that cannot be read is skipped and the walk goes on after it; a thumbnail that cannot
// be read fails the whole read. Lives for one file.
class PresetsFileReader : public QXmlStreamReader
{
public:
    PresetsFileReader();
    PresetsFileReader(const PresetsFileReader&) = delete;
    PresetsFileReader& operator=(const PresetsFileReader&) = delete;
    ~PresetsFileReader();

    bool read(QIODevice* device);
    bool readRootAttributes();
    bool readPresets();
    bool parsePreset();
    bool readThumbnails();
    bool parseThumbnail();

    const GeneralBlock& general() const { return m_general; }
    PresetGroup* group() const { return m_group.get(); }
    // The group read; the caller owns it then.
    PresetGroup* takeGroup() { return m_group.release(); }
    int32_t highestPresetNumber() const { return m_highestPresetNumber; }
    bool hasThumbnails() const { return m_hasThumbnails; }
    // Images read from the file, by preset id.
    const QHash<QByteArray, QImage>& thumbnails() const { return m_thumbnails; }

    // Thumbnails larger than this are refused before they are decoded.
    static constexpr int MaxThumbnailSide = 4096;
    // The image of a thumbnail's data-stream bytes at most ThumbnailSize, or a null image when
    // they hold no PNG picture (*failure, when given, says what is wrong).
    static QImage decodeThumbnail(const QByteArray& bytes, QString* failure = nullptr);
    // The size of the pictures the program makes; larger ones are scaled down to fit it.
    static const QSize ThumbnailSize;
    static QImage fitThumbnail(const QImage& image);

private:
    bool readPresetFields(XmlChildWalk& walk);
    bool readThumbnailFields(XmlChildWalk& walk);
    // The "total-items" children of a list element, each read by parse; a failed item is
    // skipped, or with failOnItem fails the list.
    bool readList(const char* element, const char* wrongElement, bool (PresetsFileReader::*parse)(),
                  const char* itemFailed, bool failOnItem);

    GeneralBlock m_general;
    std::unique_ptr<PresetGroup> m_group;
    int32_t m_highestPresetNumber;
    bool m_hasThumbnails;
    QHash<QByteArray, QImage> m_thumbnails;
};

} // namespace Velora
