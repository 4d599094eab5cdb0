#pragma once

#include <QByteArray>
#include <QImage>
#include <QXmlStreamWriter>

#include <functional>

class QIODevice;

namespace Velora {

class Preset;
class PresetGroup;

// Writes one preset group as a document: a group file, or with thumbnails an exported group.
// Lives for one file.
class PresetsFileWriter : public QXmlStreamWriter
{
public:
    // Gives the image of a preset id; a null image leaves that preset without a thumbnail.
    using ThumbnailSource = std::function<QImage(const QByteArray&)>;

    explicit PresetsFileWriter(ThumbnailSource thumbnails = {});

    bool writeGroupToFile(QIODevice* device, const PresetGroup* group, bool withThumbnails);

    // The data-stream form of an image, as a thumbnail's data holds it before Base64.
    static QByteArray encodeThumbnail(const QImage& image);

private:
    bool writeFileBeginning();
    bool writePresets();
    bool writeSinglePreset();
    bool writeThumbnails();
    bool finishWriting();

    ThumbnailSource m_thumbnails;
    const PresetGroup* m_group;
    const Preset* m_preset;
};

} // namespace Velora
