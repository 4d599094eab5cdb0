#include "presets/PresetThumbnails.h"

#include "presets/PresetFolder.h"
#include "presets/PresetsFileReader.h"
#include "records/BoundedImageReader.h"
#include "records/CheckedSaveFile.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace Velora {

namespace {

// Stores written before that may hold larger ones; beyond this they are not decoded at all.
const QSize LargestStoredThumbnail(4096, 4096);
constexpr qint64 LargestThumbnailFile = 4096LL * 4096 * 4 + (1 << 20);
// TIFF's LZW, which Qt's TIFF writer knows as compression 1.
constexpr int LzwCompression = 1;

QImage readThumbnailFile(const QString& path)
{
    return BoundedImageReader("tiff", LargestStoredThumbnail).readFile(path, LargestThumbnailFile);
}

// Why the picture could not be written there; empty when it was.
QString writeThumbnailFile(const QString& path, const QImage& image)
{
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.failure();
    QImageWriter writer(&file, "tiff");
    writer.setCompression(LzwCompression);
    if (!writer.write(image))
        return file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    return file.commitChecked() ? QString() : file.failure();
}

// Why the folder could not be made; empty when it is there.
QString makeFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

} // namespace

PresetThumbnails::PresetThumbnails(const QString& presetsFolder)
    : m_dir(presetsFolder + QStringLiteral("thumbnails"))
{
}

QString PresetThumbnails::path(const QUuid* uuid, bool withFile) const
{
    const QString text = (uuid ? *uuid : QUuid()).toString(QUuid::WithoutBraces);
    const QString folder =
        m_dir.path() + QStringLiteral("/%1/%2/%3/").arg(text.at(0), text.at(1), text.at(2));
    return withFile ? folder + text.toUpper() + QStringLiteral(".vlthumb") : folder;
}

void PresetThumbnails::loadDefault() const
{
    if (m_defaultLoaded)
        return;
    const QString file = path(nullptr, true);
    if (!QFileInfo(file).isFile())
        return;
    m_default = PresetsFileReader::fitThumbnail(readThumbnailFile(file));
    m_defaultLoaded = true;
}

void PresetThumbnails::load(const Preset* preset)
{
    if (!preset)
        return;
    // A picture that could not be written yet is the preset's, whatever the file holds.
    const auto unwritten = m_unwritten.constFind(preset->getId());
    if (unwritten != m_unwritten.cend()) {
        m_images.insert(preset->getId(), *unwritten);
        return;
    }
    const QString file = path(&preset->getUuid(), true);
    QImage image = readThumbnailFile(file);
    // A picture an older import stored at full size is written again at the thumbnails' size;
    // when that fails the large file stays, and is read again at the next start.
    const QImage fitted = PresetsFileReader::fitThumbnail(image);
    if (fitted.size() != image.size()) {
        image = fitted;
        const QString failure = writeThumbnailFile(file, image);
        if (!failure.isEmpty())
            qWarning().noquote() << "Thumbnail not written again smaller to" << file << "-" << failure;
    }
    if (image.isNull()) {
        loadDefault();
        image = m_default;
    }
    m_images.insert(preset->getId(), image);
}

void PresetThumbnails::loadGroup(const PresetGroup* group)
{
    if (!group || !group->getPresets())
        return;
    for (const Preset* preset : *group->getPresets()) {
        // Decoded once: a preset already held keeps its image.
        if (!m_images.contains(preset->getId()))
            load(preset);
    }
}

void PresetThumbnails::set(const Preset& preset, const QImage& image, bool flip)
{
    QString failure = makeFolder(path(&preset.getUuid(), false));
    qDebug() << "Is thumbnail's path valid and/or created:" << failure.isEmpty();
    if (image.isNull())
        return;
    const QImage picture = PresetsFileReader::fitThumbnail(flip ? image.mirrored(false, true) : image);
    const QString file = path(&preset.getUuid(), true);
    if (failure.isEmpty())
        failure = writeThumbnailFile(file, picture);
    if (failure.isEmpty()) {
        m_unwritten.remove(preset.getId());
        load(&preset);
        return;
    }
    // Shown from memory, and written with the store's next write.
    m_unwritten.insert(preset.getId(), picture);
    m_images.insert(preset.getId(), picture);
    qCritical().noquote() << tr("The preset's thumbnail could not be saved:\n%1\nIt is kept while Velora "
                                "runs and saved again with the presets.")
                                 .arg(PresetFolder::failureLine(file, failure));
}

void PresetThumbnails::copy(const QByteArray& fromId, const Preset* to)
{
    const auto held = m_images.constFind(fromId);
    if (held == m_images.cend() || !to)
        return;
    // A copy: setting the picture changes the hash the iterator points into.
    const QImage image = *held;
    set(*to, image, false);
}

QImage PresetThumbnails::image(const QByteArray& id) const
{
    const auto held = m_images.constFind(id);
    if (held != m_images.cend())
        return *held;
    loadDefault();
    return m_default;
}

QStringList PresetThumbnails::writeUnwritten()
{
    QStringList lines;
    for (auto it = m_unwritten.begin(); it != m_unwritten.end();) {
        const QUuid uuid(it.key());
        const QString file = path(&uuid, true);
        QString failure = makeFolder(path(&uuid, false));
        if (failure.isEmpty())
            failure = writeThumbnailFile(file, it.value());
        if (failure.isEmpty()) {
            it = m_unwritten.erase(it);
            continue;
        }
        lines << PresetFolder::failureLine(file, failure);
        ++it;
    }
    return lines;
}

} // namespace Velora
