#pragma once

#include "records/ClipSettings.h"
#include "render/t_OutputSettings.h"

#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;

namespace Velora {
class AssetMetadata;
class SequenceItem;
} // namespace Velora

namespace Velora::Test {

// What the export tests share: a neutral grade, output settings, asset records filled as the
// metadata service fills them, and one export job run as the render thread runs it.
class ExportHarness
{
public:
    static ClipSettings neutralGrade();
    static std::unique_ptr<t_OutputSettings> outputSettings(const QString& destination, int format,
                                                            QSize size, bool overwrite = true);
    // Writes the data root, starts Media Foundation and makes the surface the exports draw on;
    // null when one of them fails.
    static std::unique_ptr<QOffscreenSurface> startUp();
    // Deletes the surface and stops Media Foundation.
    static void shutDown(std::unique_ptr<QOffscreenSurface>& surface);
    // An asset record filled by a metadata reader.
    static bool fillAsset(const QString& path, AssetMetadata* asset);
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
};

} // namespace Velora::Test
