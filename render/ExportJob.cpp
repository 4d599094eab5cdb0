#include "render/ExportJob.h"

#include "records/SequenceItem.h"
#include "render/RenderStatus.h"
#include "render/WinOffscreenRenderer.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QSurfaceFormat>

#include <memory>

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
    auto renderer = std::make_unique<WinOffscreenRenderer>(m_running, m_surface);
    renderer->setOutputBaseName(baseName);
    connect(renderer.get(), &OffscreenRenderer::progressUpdated, this, &ExportJob::progressUpdated);
    qDebug() << "Init. rendering job now";
    m_initialized = renderer->initialize(item, settings);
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
    renderer.reset();
    qDebug() << "Deleting rendering job now.";
    return result;
}

void ExportJob::fail(const SequenceItem* item, const QString& reason, const char* logText)
{
    m_errorText = reason.isEmpty() ? QString::fromLatin1(logText) : reason;
    if (item)
        emit progressUpdated(&item->getUuid(), int(RenderStatus::Failed));
    qDebug() << logText;
}

} // namespace Velora
