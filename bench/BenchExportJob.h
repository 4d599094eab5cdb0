#pragma once

#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;

namespace Velora {

struct AssetMetadata;
class SequenceItem;
struct t_OutputSettings;

// What the export benches share: a clip's asset record as the metadata service fills it, the
// render page's output settings, and one export job run as the render thread runs it.
class BenchExportJob
{
public:
    static bool fillAsset(const QString& path, AssetMetadata* asset);
    // format: an index of the format combo box; fit: a FitMethod.
    static std::unique_ptr<t_OutputSettings> outputSettings(const QString& destination, int format,
                                                            QSize size, int fit);
    // One export job on a thread of its own; whether it succeeded.
    static bool run(const SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface);
};

} // namespace Velora
