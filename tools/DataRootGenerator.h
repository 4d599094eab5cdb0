#pragma once

#include "tools/FilmDataFormulas.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUuid>

class QTemporaryDir;

namespace Velora {

// Writes a synthetic installation data root (the machine-wide "Zentarine" folder) in the
// formats the application reads: camera catalogue, profile transforms, stock LUTs, grain
// curves and plates, CV/log tables, placeholders and example presets. Contents are
// deterministic (FilmDataFormulas); the static writers also make per-test fixtures.
class DataRootGenerator
{
public:
    // root: the folder that plays PROGRAMDATA; the data root is root + "/Zentarine".
    explicit DataRootGenerator(const QString& programDataFolder);

    QString dataRoot() const { return m_dataRoot; }
    QString resourcesFolder() const { return m_dataRoot + QStringLiteral("/Resources"); }
    QString examplePresetsFolder() const { return resourcesFolder() + QStringLiteral("/standalone/presets"); }

    bool writeAll();
    // For the programs outside the test run: keeps the installed data root PROGRAMDATA names,
    // or writes the synthetic one into scratch and points PROGRAMDATA at it. Call it before
    // anything reads the film data.
    static bool ensureDataRoot(QTemporaryDir* scratch);
    // Everything but the pictures (placeholders, preset thumbnails), which need a GUI
    // application to paint.
    bool writeFilmData();
    bool writeCatalogue();
    // Transforms of the profiles installed that way, LUTs of those installed through LUTs.
    bool writeProfileData();
    bool writeGrainCurves();
    bool writeGrainPlates();
    bool writeLogTables();
    bool writePlaceholders();
    bool writeExamplePresets();

    // Fixtures. Paths are relative to the data root.
    bool writeFile(const QString& relativePath, const QByteArray& bytes) const;
    // Writes decoded contents in the byte-substituted format, seeded by the path.
    bool writeDataFile(const QString& relativePath, const QByteArray& payload) const;
    // A catalogue file "cameraList_v" + the three-digit version + ".xml".
    bool writeCatalogueText(const QByteArray& text, int version = 1) const;

    // The stored form of a data file: every byte b of the payload becomes the position of b in
    // the block's first 256 bytes, and the 429-byte block follows.
    static QByteArray encodeDataFile(const QByteArray& payload, uint32_t seed = 1);
    // A raw image file's decoded contents: magic, pixel format, width, height, a 1024-byte
    // header in all, then the pixels as given.
    static QByteArray rawImageFile(uint32_t pixelFormat, uint32_t width, uint32_t height,
                                   const QByteArray& pixels,
                                   const QByteArray& magic = QByteArrayLiteral("ZTIF"));
    static QString transformPath(const FilmDataFormulas::Profile& profile, const QString& stockCode);
    static QString lutPath(const FilmDataFormulas::Profile& profile, const QString& stockCode);
    static QString grainCurvePath(const QString& stockCode);
    static QString grainPlatePath(const QString& plateName);

    // Catalogue text of profiles, grouped by manufacturer and model as they come.
    static QByteArray catalogueText(const QList<FilmDataFormulas::Profile>& profiles);
    enum class CatalogueDefect
    {
        NoManufacturersClose, // the container is not closed
        NoManufacturerClose,  // no manufacturer is closed
        NoModelsContainer,    // manufacturers without their models container
        NoModelClose,         // no model is closed
        NoProfileClose,       // no profile is closed
        EmptyTransformStem,   // the first profile has tin=""
        NulInside,            // a NUL byte before the container's end
        NulAfterEnd,          // a NUL byte and junk after the container's end
        IdBeforeName,         // the first model's attributes in the wrong order
        Truncated,            // the file cut in the middle
    };
    // The installed catalogue with one defect.
    static QByteArray malformedCatalogue(CatalogueDefect defect);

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
