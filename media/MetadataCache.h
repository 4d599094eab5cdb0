#pragma once

#include <QDir>
#include <QString>

#include <optional>

class QImage;

namespace Velora {

class AssetMetadata;

// The disk cache of asset records and thumbnails, under the user's cache location: for an id
// whose hexadecimal text is X = x0 x1 x2 ..., the record is x0/x1/x2/X and the thumbnail
// x0/x1/x2/X.vlthumb (BMP). A record is valid while its modification text matches its file's.
class MetadataCache
{
public:
    MetadataCache();

    // Fills the record's stream fields and *thumbnail from the cache; false on a miss (no entry,
    // a stale or damaged one, or no thumbnail), leaving the record as it was.
    bool read(AssetMetadata* record, QImage* thumbnail) const;
    // Stores the record and the thumbnail; false when either cannot be written (or there is no
    // thumbnail). Each file is written under a temporary name and then renamed.
    bool write(const AssetMetadata* record, const QImage* thumbnail) const;

    QString recordPath(const QByteArray& id) const;
    QString thumbnailPath(const QByteArray& id) const;

private:
    QString folder(const QByteArray& id) const;

    // None when the system names no cache location.
    std::optional<QDir> m_root;
};

} // namespace Velora
