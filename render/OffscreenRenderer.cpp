/*
 * Draws the frames of one clip for export on an OpenGL context bound to an offscreen surface,
 * either into YUY2 pixels for a movie or as RGBA for an image sequence. initializeOpenGL builds
 * the context, the GL functions and the pipeline in that order, and must succeed before a frame is
 * drawn, since the drawing methods use the pipeline unchecked. It reads the clip and the settings,
 * so both have to be set before it runs. The drawing methods don't make the context current
 * themselves; currentContext gives callers a scope for that. A sequence frame takes two steps,
 * drawSequenceFrame and then readRGBAFrame, while renderMovieFrame does its work in one call.
 */
#include "render/OffscreenRenderer.h"

#include "gpu/FramePipeline.h"
#include "media/Frame.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace Velora {

namespace {

using SwapIntervalSetter = int (*)(int);
using SwapIntervalGetter = int (*)();

} // namespace

OffscreenRenderer::OffscreenRenderer(QOffscreenSurface* surface) : m_surface(surface) {}

OffscreenRenderer::~OffscreenRenderer()
{
    if (m_context) {
        // The pipeline deletes its GL objects with the context current.
        const ScopedContext current(m_context.get(), m_surface);
        m_pipeline.reset();
        m_functions.reset();
    }
    // The context goes last, once the scope that made it current has closed and nothing that needs
    // it is left.
    m_context.reset();
    qDebug() << "Destruction of OffscreenRenderer completed";
}

bool OffscreenRenderer::initializeOpenGL()
{
    m_context.reset(new (std::nothrow) QOpenGLContext);
    if (!m_context) {
        qCritical() << "Can't create QOpenGLContext for on disk rendering!";
        return false;
    }
    // The context takes the surface's own format, because a context can only be made current on a
    // surface with a compatible one.
    const QSurfaceFormat required = m_surface->format();
    qDebug() << "Format required:" << required;
    m_context->setFormat(required);
    if (!m_context->create()) {
        qCritical() << "Can't create openGL context for on disk rendering!";
        return false;
    }
    if (!m_context->isValid()) {
        qCritical() << "openGL context is not valid for on disk rendering!";
        return false;
    }
    qDebug() << "Format acquired:" << m_context->format();
    // Stays current until the method returns, since all the GL set-up below depends on it.
    const ScopedContext current(m_context.get(), m_surface);
    if (!current.isCurrent()) {
        qCritical() << "Can't initialize openGL context for on disk rendering!";
        return false;
    }
    if (m_context->hasExtension("WGL_EXT_swap_control")) {
        auto setter = reinterpret_cast<SwapIntervalSetter>(m_context->getProcAddress("wglSwapIntervalEXT"));
        auto getter =
            reinterpret_cast<SwapIntervalGetter>(m_context->getProcAddress("wglGetSwapIntervalEXT"));
        if (getter) {
            // An interval of 0 keeps a buffer swap from waiting for the display's refresh. It is
            // set only when the getter was found too.
            if (setter)
                setter(0);
            qDebug() << "Current swap interval: " << getter();
        }
    }
    m_functions.reset(new (std::nothrow) QOpenGLFunctions_4_0_Core);
    if (!m_functions || !m_functions->initializeOpenGLFunctions()) {
        qCritical() << "Can't initialize openGL functions for on disk rendering!";
        return false;
    }
    m_functions->glDisable(GL_DEPTH_TEST);
    // GL_NEVER would reject every fragment if the depth test were on, so drawing relies on the
    // disable above.
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    const AssetMetadata* asset = m_item->getAsset();
    // May differ from the size in the settings; the viewport, the pipeline and the processor all
    // take this one so that they agree.
    m_outputSize = m_settings->sizeFor(*asset);
    if (m_outputSize != QSize(m_settings->width, m_settings->height))
        qInfo().noquote() << QString("%1 is exported at %2 x %3.")
                                 .arg(asset->name)
                                 .arg(m_outputSize.width())
                                 .arg(m_outputSize.height());
    m_functions->glViewport(0, 0, m_outputSize.width(), m_outputSize.height());

    std::unique_ptr<ShaderProcessor> processor(new (std::nothrow) ShaderProcessor(m_context.get()));
    if (!processor)
        return false;
    m_pipeline.reset(new FramePipeline());
    m_pipeline->setProcessor(std::move(processor), asset->width, asset->height, asset->colorRange,
                             m_outputSize.width(), m_outputSize.height());
    // The move above left the local pointer empty, so the processor is fetched back from the
    // pipeline, which now owns it.
    ShaderProcessor* shaderProcessor = m_pipeline->processor();
    if (!shaderProcessor->initialize(m_item, nullptr, unsigned(m_outputSize.width()),
                                     unsigned(m_outputSize.height()), FitMethod(m_settings->stretch))) {
        qCritical() << "Can't initialize openGL shaderProcessor for on disk rendering!";
        return false;
    }
    shaderProcessor->setGrainAnimated(true);
    // The export's colour is that of the whole run: baked for its first frame.
    shaderProcessor->setBakesColourAtOnce(true);
    // Once for the clip and its output, before any frame object: a sequence reads the grade
    // back as bytes.
    m_pipeline->choosePlan(m_imageMode ? FramePlan::SequenceOutput : FramePlan::MovieOutput, true);
    if (!initializeOpenGLTexture()) {
        qCritical() << "Failed to initialize openGL texture!";
        return false;
    }
    if (!initializeOpenGLFBO()) {
        qCritical() << "Failed to initialize FBOs";
        return false;
    }
    return true;
}

bool OffscreenRenderer::initializeOpenGLTexture()
{
    return m_pipeline->createTextures();
}

bool OffscreenRenderer::initializeOpenGLFBO()
{
    return m_pipeline->createFramebuffers();
}

int OffscreenRenderer::rowLength(const int32_t* bytesPerRow) const
{
    // A null pointer and a length of zero or less both fall back to the clip's stride: 7680 is
    // used as given, 0 is not.
    return bytesPerRow && *bytesPerRow > 0 ? *bytesPerRow : m_item->getAsset()->stride;
}

int OffscreenRenderer::bytesPerTexel() const
{
    const AssetMetadata* asset = m_item->getAsset();
    // An unset size counts as 4 bytes, so a value of 0 gives 4 and 8 stays 8.
    return asset->bytesPerTexel > 0 ? asset->bytesPerTexel : 4;
}

void OffscreenRenderer::renderMovieFrame(const uint8_t* pixels, const int32_t* bytesPerRow, uint8_t* yuy2)
{
    m_pipeline->processFrame(pixels, rowLength(bytesPerRow), yuy2, bytesPerTexel());
}

void OffscreenRenderer::drawSequenceFrame()
{
    if (m_currentFrame) {
        // Held while drawFrame reads the pixels and their row length, so that a thread taking the
        // same mutex can't change them midway; released before the flush.
        QMutexLocker lock(&m_currentFrame->mutex);
        m_pipeline->drawFrame(m_currentFrame->data, rowLength(&m_currentFrame->bytesPerRow), bytesPerTexel());
    } else {
        m_pipeline->drawFrame(nullptr, 0, bytesPerTexel());
    }
    // The caller's work overlaps the passes (software GL draws only when flushed or read).
    m_pipeline->flush();
}

void OffscreenRenderer::readRGBAFrame(uint8_t* pixels)
{
    m_pipeline->readRGBA(pixels);
}

ScopedContext OffscreenRenderer::currentContext()
{
    // The caller must keep the result in a named variable: a temporary ends with its statement,
    // before any GL call that follows.
    return ScopedContext(m_context.get(), m_surface);
}

void OffscreenRenderer::setOutputMatrix(int matrix)
{
    m_pipeline->processor()->setOutputMatrix(matrix);
}

ExportNaming OffscreenRenderer::naming() const
{
    return ExportNaming(*m_settings->destination, m_item->getAsset()->name, m_outputBase);
}

QString OffscreenRenderer::outputFilePath() const
{
    // Relies on the order of the enumeration: each format placed before TiffSequenceFormat passes
    // true, so a new value's position decides how its path is built.
    return naming().outputFilePath(m_settings->format < t_OutputSettings::TiffSequenceFormat);
}

} // namespace Velora
