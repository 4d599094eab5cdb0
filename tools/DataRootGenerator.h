#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

namespace Velora {

// Writes a synthetic installation data root (the machine-wide "Zentarine" folder) in the
// formats the application reads. Contents are deterministic.
class DataRootGenerator
{
public:
    // root: the folder that plays PROGRAMDATA; the data root is root + "/Zentarine".
    explicit DataRootGenerator(const QString& programDataFolder);

    QString dataRoot() const { return m_dataRoot; }
    QString resourcesFolder() const { return m_dataRoot + QStringLiteral("/Resources"); }
    QString examplePresetsFolder() const { return resourcesFolder() + QStringLiteral("/standalone/presets"); }

    bool writeAll();
    bool writePlaceholders();
    bool writeExamplePresets();

    // The placeholder pictures: "no clip" and "clip cannot be read".
    static QImage placeholderImage(bool invalidClip);
    // A 512 x 256 preset thumbnail whose colours follow from the index.
    static QImage thumbnailImage(int index);
    // Thumbnail file path below a presets folder, fanned out by the UUID's first three digits.
    static QString thumbnailPath(const QString& presetsFolder, const QUuid& uuid);

    // The example preset UUIDs; the null UUID names the default thumbnail.
    static QList<QUuid> exampleThumbnailUuids();

private:
    bool writeTiff(const QImage& image, const QString& path);

    QString m_dataRoot;
};

} // namespace Velora
