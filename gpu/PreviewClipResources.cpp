/*
 * Builds one clip's GL objects in a single pass and forwards the steps of a draw to the pipeline
 * that holds them. clipChanged only marks the set-up as due; setUp then leaves either a complete
 * pipeline or none. The step methods dereference the pipeline, so they may run only while isReady
 * is true.
 */
#include "gpu/PreviewClipResources.h"

#include "gpu/FramePipeline.h"
#include "gpu/ShaderProcessor.h"
#include "media/Frame.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QDebug>
#include <QMutexLocker>
#include <QOpenGLContext>

#include <algorithm>

namespace Velora {

PreviewClipResources::PreviewClipResources() = default;

PreviewClipResources::~PreviewClipResources() = default;

void PreviewClipResources::clipChanged()
{
    // Only the flags change here, so no context is needed; the last clip's pipeline lives on until
    // setUp or release.
    m_needsSetUp = true;
    m_failedAt.invalidate();
}

int PreviewClipResources::retryWaitMs() const
{
    if (!m_needsSetUp || !m_failedAt.isValid())
        return 0;
    // 300 ms after a failure this gives 700; after 1200 ms the difference is -200, which max turns
    // into 0.
    return int(std::max<qint64>(0, RetryMs - m_failedAt.elapsed()));
}

ShaderProcessor* PreviewClipResources::processor() const
{
    return m_pipeline ? m_pipeline->processor() : nullptr;
}

bool PreviewClipResources::setUp(QOpenGLContext* context, const SequenceItem* item, uint32_t** histogram)
{
    release();
    const AssetMetadata* asset = item->getAsset();
    m_bytesPerTexel = int(asset->bytesPerTexel);
    m_pipeline.reset(new FramePipeline());
    // The grade's output is the source size.
    m_pipeline->setProcessor(std::unique_ptr<ShaderProcessor>(new ShaderProcessor(context)), asset->width,
                             asset->height, asset->colorRange, asset->width, asset->height);
    m_pipeline->choosePlan(FramePlan::WindowOutput, true, context->defaultFramebufferObject());
    // Each step runs only if the one before it succeeded, and the processor is initialized last,
    // when the textures, buffers and framebuffers exist.
    bool made = initializeOpenGLTexture() && initializeOpenGLPBO(item) && initializeOpenGLFBO();
    if (made && !m_pipeline->processor()->initialize(item, histogram, 0, 0, Stretch)) {
        qDebug() << "Failed to initialize shader processor";
        made = false;
    }
    m_needsSetUp = !made;
    if (made) {
        m_failedAt.invalidate();
        return true;
    }
    // Black until the set-up is tried again, a second on.
    release();
    // A valid timer means this clip has failed before and was already warned about. The test must
    // therefore come before start(), which makes the timer valid.
    if (!m_failedAt.isValid())
        qWarning() << "The preview could not be set up for" << asset->name;
    m_failedAt.start();
    return false;
}

bool PreviewClipResources::initializeOpenGLTexture()
{
    if (m_pipeline->createTextures())
        return true;
    qDebug() << "Failed to initialize texture";
    return false;
}

bool PreviewClipResources::initializeOpenGLPBO(const SequenceItem* item)
{
    const AssetMetadata* asset = item->getAsset();
    // New buffers hold no frame, so the number from the last pipeline must not survive them.
    m_filledFrame = -1;
    // The larger of the two sizes, so that a buffer holds the frame by either measure.
    if (m_pipeline->createPixelBuffers(
            std::max<qsizetype>(asset->frameBytes, qsizetype(asset->height) * asset->stride)))
        return true;
    qDebug() << "Failed to initialize PBOs";
    return false;
}

bool PreviewClipResources::initializeOpenGLFBO()
{
    if (m_pipeline->createFramebuffers())
        return true;
    qDebug() << "Failed to initialize FBOs";
    return false;
}

void PreviewClipResources::release()
{
    // With the context current: the pipeline deletes its GL objects and reports its timings.
    m_pipeline.reset();
}

void PreviewClipResources::uploadTexture()
{
    m_pipeline->uploadFromPixelBuffer();
}

void PreviewClipResources::fillPixelBuffer(Frame& frame)
{
    m_filledFrame = frame.frameNumber;
    // Held until the method returns, so the frame's data and row length stay together for the
    // whole copy.
    QMutexLocker lock(&frame.mutex);
    m_pipeline->fillPixelBuffer(frame.data, frame.dataSize(), frame.bytesPerRow, m_bytesPerTexel);
}

void PreviewClipResources::convertFrame()
{
    // Straight from the packed texture while the look needs no blur.
    if (m_pipeline->prepareWindowFrame())
        m_pipeline->toRGB();
}

void PreviewClipResources::gradeFrame(const QRect& viewport, uint32_t rotation)
{
    m_pipeline->gradeToBound(viewport, rotation);
}

void PreviewClipResources::flush()
{
    m_pipeline->flush();
}

} // namespace Velora
