/*
 * Runs one export from start to end inside a constructor, so a test reads the outcome from plain
 * members afterwards. The renderer lives and dies in the thread's function, while the item, the
 * settings and the surface are borrowed. Since the constructor waits for the thread, the function
 * can capture locals by reference.
 */
#include "tests/render/ExportRun.h"

#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "media/WinSourceReader.h"
#include "render/WinOffscreenRenderer.h"
#include "render/t_OutputSettings.h"

#include <QFileInfo>
#include <QOffscreenSurface>
#include <QThread>

#include <atomic>

namespace Velora::Test {

bool ExportRun::fillAsset(const QString& path, AssetMetadata* asset)
{
    asset->path = path;
    asset->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    return reader.initializeFromMetadata(asset) && reader.fillMetadata();
}

QOffscreenSurface* ExportRun::createSurface()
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

ExportRun::ExportRun(SequenceItem* item, const t_OutputSettings* settings, QOffscreenSurface* surface,
                     int cancelAt)
{
    std::atomic<bool> running{true};
    QThread* thread = QThread::create([&] {
        WinOffscreenRenderer renderer(&running, surface);
        // Without a receiver object the lambda runs directly in the emitting thread, so with
        // cancelAt 3 the flag is already false when the emit of status 3 returns.
        QObject::connect(&renderer, &OffscreenRenderer::progressUpdated, [&](const QUuid*, int status) {
            statuses << status;
            if (status == cancelAt)
                running = false;
        });
        initialized = renderer.initialize(item, settings);
        if (initialized)
            result = settings->movie ? renderer.runVideoMode() : renderer.runImageMode();
    });
    thread->start(QThread::HighestPriority);
    thread->wait();
    delete thread;
}

} // namespace Velora::Test
