/*
 * Takes an export bench from a clip path to a finished export. The filled asset record and the
 * settings built from plain control values feed one job, and the caller blocks until that job's
 * thread has ended.
 */
#include "bench/BenchExportJob.h"

#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "render/ExportJob.h"
#include "render/OutputControls.h"
#include "render/t_OutputSettings.h"

#include <QFileInfo>
#include <QThread>

#include <atomic>

namespace Velora {

bool BenchExportJob::fillAsset(const QString& path, AssetMetadata* asset)
{
    asset->path = path;
    asset->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    return reader.initializeFromMetadata(asset) && reader.fillMetadata();
}

std::unique_ptr<t_OutputSettings> BenchExportJob::outputSettings(const QString& destination, int format,
                                                                 QSize size, int fit)
{
    OutputControls controls;
    controls.overwriteExisting = true;
    controls.destination = destination;
    // The pointer pair copies the first four names, so this list covers format indices 0 to 3.
    controls.formats = QStringList{t_OutputSettings::FormatNames, t_OutputSettings::FormatNames + 4};
    controls.format = format;
    controls.width = size.width();
    controls.height = size.height();
    controls.stretch = fit;
    return std::unique_ptr<t_OutputSettings>(t_OutputSettings::build(controls));
}

bool BenchExportJob::run(const SequenceItem* item, const t_OutputSettings* settings,
                         QOffscreenSurface* surface)
{
    std::atomic<bool> running{true};
    bool result = false;
    // The lambda borrows the caller's locals by reference. That holds because wait() returns only
    // once the thread has ended, which also lets result be a plain bool.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        ExportJob job(&running, surface);
        result = job.run(item, settings);
    }));
    thread->start(QThread::HighestPriority);
    thread->wait();
    return result;
}

} // namespace Velora
