/*
 * Sets up and runs real exports for tests. Services are started first and shut down last; in
 * between, helpers build asset records, neutral grades and output settings. ExportRun runs one
 * ExportJob on its own thread and blocks until it ends, so its results can be read as soon as it
 * is constructed. WholeExport chains all of this for one existing movie and probes the file
 * written.
 */
#include "tests/render/ExportHarness.h"

#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "platform/MediaFoundationStartup.h"
#include "render/ExportJob.h"
#include "render/OutputControls.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <QOffscreenSurface>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace Velora::Test {

ClipSettings ExportHarness::neutralGrade()
{
    ClipSettings settings;
    settings.setStockLUTAmount(0);
    settings.setStockCurveAmount(0);
    settings.setGrainAmount(0);
    return settings;
}

std::unique_ptr<t_OutputSettings> ExportHarness::outputSettings(const QString& destination, int format,
                                                                QSize size, bool overwrite)
{
    OutputControls controls;
    controls.overwriteExisting = overwrite;
    controls.destination = destination;
    // The two pointers select the range constructor, so the list holds the first four format
    // names.
    controls.formats = QStringList{t_OutputSettings::FormatNames, t_OutputSettings::FormatNames + 4};
    controls.format = format;
    controls.stretch = 2;
    controls.width = size.width();
    controls.height = size.height();
    return std::unique_ptr<t_OutputSettings>(t_OutputSettings::build(controls));
}

bool ExportHarness::startUpServices()
{
    // Media Foundation is not started if the data root cannot be written.
    return TestEnvironment::writeDataRoot() && MFStartup(MF_VERSION) == S_OK;
}

void ExportHarness::shutDownServices()
{
    // The exports' lookups: their thread must not log once the test framework has freed its data.
    MetadataManager::deleteInstance();
    MFShutdown();
}

std::unique_ptr<QOffscreenSurface> ExportHarness::startUp()
{
    if (!startUpServices())
        return nullptr;
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());
    return surface->isValid() ? std::move(surface) : nullptr;
}

// Taken by reference so that the caller's pointer ends up null; the surface goes before the
// services do.
void ExportHarness::shutDown(std::unique_ptr<QOffscreenSurface>& surface)
{
    surface.reset();
    shutDownServices();
}

// Path and name are set before the reader gets the record. On failure the record may be left
// partly filled.
bool ExportHarness::fillAsset(const QString& path, AssetMetadata* asset)
{
    asset->path = path;
    asset->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    return reader.initializeFromMetadata(asset) && reader.fillMetadata();
}

ClipFactory::Clip ExportHarness::tinyClip(int frames)
{
    ClipFactory::Clip clip;
    clip.size = QSize(64, 36);
    clip.frames = frames;
    clip.audio = false;
    return clip;
}

std::unique_ptr<AssetMetadata> ExportHarness::asset(const QString& folder, const QString& name,
                                                    const ClipFactory::Clip& clip)
{
    const QString path = ClipFactory::make(folder, name, clip);
    auto record = std::make_unique<AssetMetadata>();
    if (path.isEmpty() || !fillAsset(path, record.get()))
        return nullptr;
    return record;
}

// The item is built from pointers to the other two members, so both must be declared ahead of it.
// A null record gives the empty range 0 to 0.
OwnedClip::OwnedClip(std::unique_ptr<AssetMetadata> record)
    : asset(std::move(record)), settings(ExportHarness::neutralGrade()),
      item(asset.get(), &settings, 0, asset ? asset->frames : 0, QUuid::createUuid())
{
}

WholeExport::WholeExport(const QString& path, QOffscreenSurface* surface, QSize size, int fit, uint first,
                         uint last)
{
    // On failure the remaining members keep their initial values.
    if (!ExportHarness::fillAsset(path, &asset))
        return;
    ClipSettings grade = ExportHarness::neutralGrade();
    // A last of 0 means up to the end: first 10 and last 0 on a clip of 250 frames gives 10 to
    // 250. The item and the grade are locals, which is enough because the run is over before they
    // go.
    SequenceItem item(&asset, &grade, first, last > 0 ? last : asset.frames, QUuid::createUuid());
    const QString destination = TestEnvironment::scratchFolder("real-" + QFileInfo(path).completeBaseName());
    auto settings = ExportHarness::outputSettings(destination, 0, size);
    // Replaces the fixed stretch that outputSettings() sets.
    settings->stretch = fit;
    const ExportRun run(&item, settings.get(), surface);
    result = run.result;
    statuses = run.statuses;
    errorText = run.errorText;
    notice = run.notice;
    // The path is put together here, not reported by the run, so it has to follow the export's
    // file naming for format 0.
    movie = destination + "/" + QFileInfo(path).completeBaseName() + ".mov";
    if (run.result)
        probe = MovieProbe::probe(movie);
}

int WholeExport::highest() const
{
    return statuses.isEmpty() ? 0 : *std::max_element(statuses.begin(), statuses.end());
}

int WholeExport::videoFrames() const
{
    // The count is stored as text; a missing entry reads as 0.
    return MovieProbe::stream(probe, "video").value("nb_read_frames").toString().toInt();
}

ExportRun::ExportRun(SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface,
                     int cancelAt)
{
    std::atomic<bool> running{true};
    // Capturing locals by reference works only because the constructor waits for the thread below.
    QThread* thread = QThread::create([&] {
        ExportJob job(&running, surface);
        // Without a context object the handler runs directly in the emitting thread, so no event
        // loop is needed and statuses keep the order of emission.
        QObject::connect(&job, &ExportJob::progressUpdated, [&](const QUuid*, int status) {
            statuses << status;
            // Only an exact match clears the flag; a cancelAt the job never reports lets it run to
            // its end.
            if (status == cancelAt)
                running = false;
        });
        result = job.run(item, settings);
        // The outcome is copied out here because the job dies with this thread function.
        initialized = job.initialized();
        errorText = job.errorText();
        notice = job.notice();
    });
    thread->start(QThread::HighestPriority);
    thread->wait();
    delete thread;
}

} // namespace Velora::Test
