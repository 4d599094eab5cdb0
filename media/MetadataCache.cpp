/*
 * Keeps a serialized record and a BMP thumbnail for each clip under the cache folder, in files
 * named by the record's id in hex. write saves the record before the picture; read accepts an
 * entry only if both load and the id, path and modification time still match. Without a cache
 * location both return false before they reach folder, which uses m_root unchecked.
 */
#include "media/MetadataCache.h"

#include "records/AssetMetadata.h"
#include "records/BoundedFile.h"
#include "records/BoundedImageReader.h"
#include "records/CheckedSaveFile.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace Velora {

namespace {

// read compares times as text in this form, in whole seconds, so changing it turns existing
// entries into misses.
const char* const s_timeFormat = "yyyy-MM-dd HH:mm:ss";
// A record is a few paths and names and some numbers.
constexpr qint64 LargestRecordFile = 1 << 20;

QString currentModification(const QString& path)
{
    return QFileInfo(path).lastModified().toString(QLatin1String(s_timeFormat));
}

} // namespace

MetadataCache::MetadataCache()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::CacheLocation);
    if (!locations.isEmpty())
        m_root.emplace(locations.first());
}

// The first three hex digits become nested folders: an id starting with bytes A3 F0 goes to a/3/f.
// An id of fewer than two bytes has too few digits and gives an empty path, which read and write
// treat as a failure.
QString MetadataCache::folder(const QByteArray& id) const
{
    const QString hex = QString::fromLatin1(id.toHex());
    if (hex.size() < 3)
        return QString();
    return m_root->filePath(hex.mid(0, 1) + QLatin1Char('/') + hex.mid(1, 1) + QLatin1Char('/') +
                            hex.mid(2, 1));
}

QString MetadataCache::recordPath(const QByteArray& id) const
{
    const QString base = folder(id);
    return base.isEmpty() ? base : base + QLatin1Char('/') + QString::fromLatin1(id.toHex());
}

QString MetadataCache::thumbnailPath(const QByteArray& id) const
{
    const QString record = recordPath(id);
    return record.isEmpty() ? record : record + QLatin1String(".vlthumb");
}

bool MetadataCache::read(AssetMetadata* record, QImage* thumbnail) const
{
    if (!record || !m_root)
        return false;
    const QString base = folder(record->id);
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return false;
    BoundedFile entry;
    if (!entry.open(recordPath(record->id), LargestRecordFile))
        return false;
    QFile& file = entry.file();
    QDataStream stream(&file);
    stream.setVersion(AssetMetadata::StreamVersion);
    AssetMetadata cached;
    stream >> cached;
    // A truncated or damaged entry is a miss, as is one of another file or an older version; an
    // entry naming another path never moves the record to it.
    if (stream.status() != QDataStream::Ok || cached.id != record->id || cached.path != record->path ||
        cached.modified != currentModification(record->path))
        return false;
    const QImage image =
        BoundedImageReader("bmp", QSize(4096, 4096)).readFile(thumbnailPath(record->id), 64 << 20);
    if (image.isNull())
        return false;
    // The record is parsed a second time, now into the caller's object, so a miss up to this point
    // leaves both the record and the thumbnail untouched.
    file.seek(0);
    stream.resetStatus();
    stream >> *record;
    *thumbnail = image;
    return stream.status() == QDataStream::Ok;
}

bool MetadataCache::write(const AssetMetadata* record, const QImage* thumbnail) const
{
    if (!record || !m_root)
        return false;
    const QString base = folder(record->id);
    if (base.isEmpty() || !QDir().mkpath(base))
        return false;
    CheckedSaveFile file(recordPath(record->id));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    stream.setVersion(AssetMetadata::StreamVersion);
    stream << *record;
    if (stream.status() != QDataStream::Ok || !file.commitChecked())
        return false;
    // The record file is already committed here; false tells the caller that no picture was saved
    // with it.
    if (!thumbnail || thumbnail->isNull())
        return false;
    CheckedSaveFile picture(thumbnailPath(record->id));
    return picture.open(QIODevice::WriteOnly) && thumbnail->save(&picture, "BMP", 100) &&
           picture.commitChecked();
}

} // namespace Velora
