#pragma once

#include <QList>
#include <QString>

class QOffscreenSurface;

namespace Velora {
class AssetMetadata;
class SequenceItem;
struct t_OutputSettings;
} // namespace Velora

namespace Velora::Test {

// Runs one export the way the render manager does, on a thread of its own: a new renderer,
// initialize, then the movie or the image run, then the renderer is deleted.
class ExportRun
{
public:
    // An asset record filled by a metadata reader, as the metadata service fills it.
    static bool fillAsset(const QString& path, AssetMetadata* asset);
    // The surface every renderer of a run draws on (OpenGL 4.0 core); made on the GUI thread.
    static QOffscreenSurface* createSurface();

    // cancelAt: the progress status at which the running flag is cleared (none when -1).
    ExportRun(SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface,
              int cancelAt = -1);

    bool initialized = false;
    bool result = false;
    QList<int> statuses;
};

} // namespace Velora::Test
