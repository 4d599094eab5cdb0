#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

class QUuid;

namespace Velora {

class Preset;
class PresetGroup;

// The presets' thumbnails: TIFF files fanned out by UUID below the presets folder's "thumbnails"
// folder, each decoded once and kept, and the pictures whose file could not be written yet.
// It takes no lock of its own: every call runs with the owning PresetsManager's mutex held.
class PresetThumbnails
{
    Q_DECLARE_TR_FUNCTIONS(PresetsManager)

public:
    // The store's folder, ending in "/".
    explicit PresetThumbnails(const QString& presetsFolder);

    // The folder of a UUID's thumbnail, or with withFile its file; null stands for the null UUID.
    QString path(const QUuid* uuid, bool withFile) const;
    void load(const Preset* preset);
    // Loads the pictures of the group's presets not decoded yet.
    void loadGroup(const PresetGroup* group);
    // Saves the image as the preset's thumbnail, mirrored vertically when flip. A picture that
    // cannot be written is said, kept and shown, and written with writeUnwritten.
    void set(const Preset& preset, const QImage& image, bool flip);
    // Gives the preset the picture of fromId, when one is held.
    void copy(const QByteArray& fromId, const Preset* to);
    // The preset's picture, else the default one.
    QImage image(const QByteArray& id) const;
    // Writes the pictures kept in memory; answers a line for each that failed.
    QStringList writeUnwritten();

private:
    void loadDefault() const;

    QDir m_dir;
    QHash<QByteArray, QImage> m_images;
    // Pictures whose file could not be written, by preset id: each write of the store tries
    // them again.
    QHash<QByteArray, QImage> m_unwritten;
    mutable QImage m_default;
    mutable bool m_defaultLoaded = false;
};

} // namespace Velora
