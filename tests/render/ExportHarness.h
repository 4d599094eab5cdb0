#pragma once

#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/t_OutputSettings.h"
#include "tests/support/ClipFactory.h"

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;

namespace Velora::Test {

// What the export tests share: tiny clips with asset records filled as the metadata service
// fills them, a neutral grade, output settings, the installation every export needs, and one
// export job run as the render thread runs it.
class ExportHarness
{
public:
    static ClipSettings neutralGrade();
    static std::unique_ptr<t_OutputSettings> outputSettings(const QString& destination, int format,
                                                            QSize size, bool overwrite = true);
    // Writes the data root and starts Media Foundation; false when either fails.
    static bool startUpServices();
    // Ends the metadata service too.
    static void shutDownServices();
    // The services and the surface the exports draw on; null when one of them fails.
    static std::unique_ptr<QOffscreenSurface> startUp();
    // Deletes the surface and stops Media Foundation.
    static void shutDown(std::unique_ptr<QOffscreenSurface>& surface);
    // An asset record filled by a metadata reader.
    static bool fillAsset(const QString& path, AssetMetadata* asset);
    // A 64 x 36 clip of the given frames without audio.
    static ClipFactory::Clip tinyClip(int frames);
    // The clip written into the folder under the file name (its extension is the clip's),
    // with its asset record filled; null when either failed.
    static std::unique_ptr<AssetMetadata> asset(const QString& folder, const QString& name,
                                                const ClipFactory::Clip& clip);
};

// A neutral export of a whole clip as a movie, its asset record filled by a metadata reader
// and the movie probed (MovieProbe::probe) when it was written.
struct WholeExport
{
    // size: the movie's, or QSize(0, 0) for the clip's own; fit: a FitMethod. A part of the clip
    // from the frame first to the frame last (exclusive) when last is not 0.
    WholeExport(const QString& path, QOffscreenSurface* surface, QSize size, int fit, uint first = 0,
                uint last = 0);

    int highest() const;
    // The pictures ffprobe reads from the movie's video stream.
    int videoFrames() const;

    AssetMetadata asset;
    bool result = false;
    QList<int> statuses;
    QString errorText;
    QString notice;
    QString movie;
    QJsonObject probe;
};

// A clip of the shot list that owns its asset record and its settings.
struct OwnedClip
{
    OwnedClip(std::unique_ptr<AssetMetadata> record);

    std::unique_ptr<AssetMetadata> asset;
    ClipSettings settings;
    SequenceItem item;
};

// One export job on a thread of its own, with the statuses it reported. cancelAt: the status at
// which the running flag is cleared (none when -1).
struct ExportRun
{
    ExportRun(SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface,
              int cancelAt = -1);

    bool initialized = false;
    bool result = false;
    QList<int> statuses;
    QString errorText;
    QString notice;
};

} // namespace Velora::Test
