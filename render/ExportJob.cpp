#include "render/ExportJob.h"

#include "media/MetadataManager.h"
#include "model/StateLock.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "render/WinOffscreenRenderer.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QSurfaceFormat>

#include <memory>
#include <optional>

namespace Velora {

ExportJob::ExportJob(std::atomic<bool>* running, QOffscreenSurface* surface, QObject* parent)
    : QObject(parent), m_running(running), m_surface(surface)
{
}

QOffscreenSurface* ExportJob::createSurface()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setOption(QSurfaceFormat::DeprecatedFunctions, false);
    auto* surface = new QOffscreenSurface;
    surface->setFormat(format);
    surface->create();
    return surface;
}

bool ExportJob::run(const SequenceItem* item, const t_OutputSettings* settings, const QString& baseName)
{
    m_initialized = false;
    m_errorText.clear();
    m_notice.clear();
    bool cancelled = false;
    bool reread = false;
    // The length the clip's points were set against; a file read again may have another.
    const uint previousFrames = item && item->getAsset() ? item->getAsset()->frames : 0;
    if (!sourceReady(item, &cancelled, &reread))
        return cancelled;
    // The export grades a copy of its own: always the grade, never the original the viewer may be
    // showing, and without writing to the Model's clip, which the views read meanwhile. It is
    // taken under the Model's lock, as an undo may change the clip while the run goes on.
    std::optional<ClipSettings> grade;
    std::optional<SequenceItem> clip;
    if (item) {
        const StateLock::ReadGuard lock(m_stateLock);
        clip.emplace(*item);
        if (item->getSettings()) {
            grade.emplace(*item->getSettings());
            grade->setOriginal(false);
            clip->setSettings(&*grade);
        }
    }
    // A file read again may be longer or shorter: the clip follows it as the project's clip
    // does, which the Model refits only after this copy is taken.
    if (clip && reread)
        clip->refitTrims(previousFrames, item->getAsset()->frames);
    if (item && item->getAsset()) {
        const SequenceItem* exported = clip ? &*clip : item;
        emit rangeTaken(&item->getUuid(), exported->getStartingPoint(), exported->getEndingPoint(),
                        int(item->getAsset()->frames));
    }
    auto renderer = std::make_unique<WinOffscreenRenderer>(m_running, m_surface);
    renderer->setOutputBaseName(baseName);
    // The reports name the shot list's clip, which outlives the job and its copy.
    connect(renderer.get(), &OffscreenRenderer::progressUpdated, this,
            [this, item](const QUuid* uuid, int status) {
                emit progressUpdated(item ? &item->getUuid() : uuid, status);
            });
    qDebug() << "Init. rendering job now";
    m_initialized = renderer->initialize(clip ? &*clip : item, settings);
    bool result = false;
    if (!m_initialized) {
        fail(item, renderer->errorText(), "Renderer fail to initialize...");
    } else {
        qDebug() << "rendering now";
        result = settings->movie ? renderer->runVideoMode() : renderer->runImageMode();
        if (!result)
            fail(item, renderer->errorText(), "Something went wrong while rendering...");
    }
    // A failed file would pass for an export, and with overwriting off block the next run.
    if (!result)
        renderer->discardOutput();
    else
        m_notice = renderer->notice();
    renderer.reset();
    qDebug() << "Deleting rendering job now.";
    return result;
}

bool ExportJob::sourceReady(const SequenceItem* item, bool* cancelled, bool* reread)
{
    AssetMetadata* asset = item ? item->getAsset() : nullptr;
    MetadataManager* service = MetadataManager::instance();
    switch (service->recheckSource(asset)) {
    case MetadataManager::SourceState::Missing:
        fail(item, QStringLiteral("source file missing"), "The source file is missing");
        qWarning().noquote() << "Not rendering" << asset->path << ": the file is missing";
        return false;
    case MetadataManager::SourceState::Changed:
        // The new reading reaches the record on the GUI thread, which never waits for this one
        // but to end the run, and then clears the running flag first.
        while (!service->waitUntilFilled(asset, 100)) {
            if (!m_running->load()) {
                *cancelled = true;
                return false;
            }
        }
        *reread = true;
        return true;
    case MetadataManager::SourceState::Unchanged:
        break;
    }
    return true;
}

void ExportJob::fail(const SequenceItem* item, const QString& reason, const char* logText)
{
    m_errorText = reason.isEmpty() ? QString::fromLatin1(logText) : reason;
    if (item)
        emit progressUpdated(&item->getUuid(), int(RenderStatus::Failed));
    qDebug() << logText;
}

} // namespace Velora
