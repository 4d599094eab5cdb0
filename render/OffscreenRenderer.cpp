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
        m_context->makeCurrent(m_surface);
        m_pipeline.reset();
        m_functions.reset();
        m_context->doneCurrent();
        m_context.reset();
    }
    qDebug() << "Destruction of OffscreenRenderer completed";
}

bool OffscreenRenderer::initializeOpenGL()
{
    m_context.reset(new (std::nothrow) QOpenGLContext);
    if (!m_context) {
        qCritical() << "Can't create QOpenGLContext for on disk rendering!";
        return false;
    }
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
    if (!m_context->makeCurrent(m_surface)) {
        qCritical() << "Can't initialize openGL context for on disk rendering!";
        return false;
    }
    if (m_context->hasExtension("WGL_EXT_swap_control")) {
        auto setter = reinterpret_cast<SwapIntervalSetter>(m_context->getProcAddress("wglSwapIntervalEXT"));
        auto getter =
            reinterpret_cast<SwapIntervalGetter>(m_context->getProcAddress("wglGetSwapIntervalEXT"));
        if (getter) {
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
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    const AssetMetadata* asset = m_item->getAsset();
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
    // A sequence reads the grade back as bytes.
    m_pipeline->setOutput(m_imageMode ? FramePlan::SequenceOutput : FramePlan::MovieOutput);
    m_pipeline->setFusesPasses(true);
    ShaderProcessor* shaderProcessor = m_pipeline->processor();
    if (!shaderProcessor->initialize(m_item, nullptr, unsigned(m_outputSize.width()),
                                     unsigned(m_outputSize.height()), FitMethod(m_settings->stretch))) {
        qCritical() << "Can't initialize openGL shaderProcessor for on disk rendering!";
        return false;
    }
    shaderProcessor->setGrainAnimated(true);
    // The export's colour is that of the whole run: baked for its first frame.
    shaderProcessor->setBakesColourAtOnce(true);
    if (!initializeOpenGLTexture()) {
        qCritical() << "Failed to initialize openGL texture!";
        return false;
    }
    if (!initializeOpenGLFBO()) {
        qCritical() << "Failed to initialize FBOs";
        return false;
    }
    m_context->doneCurrent();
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

void OffscreenRenderer::uploadFrame(const uint8_t* pixels, const int32_t* bytesPerRow)
{
    const AssetMetadata* asset = m_item->getAsset();
    const int texel = asset->bytesPerTexel > 0 ? asset->bytesPerTexel : 4;
    const auto rowLength = [asset](int length) { return length > 0 ? length : asset->stride; };
    if (pixels) {
        m_pipeline->upload(pixels, rowLength(bytesPerRow ? *bytesPerRow : 0), texel);
    } else if (m_currentFrame) {
        QMutexLocker lock(&m_currentFrame->mutex);
        m_pipeline->upload(m_currentFrame->data, rowLength(m_currentFrame->bytesPerRow), texel);
    } else {
        m_pipeline->upload(nullptr, 0, texel);
    }
}

void OffscreenRenderer::colorConvertToRGB()
{
    if (m_pipeline->runs(FramePipeline::ToRGBPass))
        m_pipeline->toRGB();
}

void OffscreenRenderer::gradeFrame()
{
    m_pipeline->grade(ShaderProcessor::RGBA, true);
}

void OffscreenRenderer::colorConvertToYUY2()
{
    if (m_pipeline->runs(FramePipeline::ToYUY2Pass))
        m_pipeline->toYUY2();
}

void OffscreenRenderer::readYUY2Frame(uint8_t* pixels)
{
    m_pipeline->readYUY2(pixels);
}

void OffscreenRenderer::readRGBAFrame(uint8_t* pixels)
{
    m_pipeline->readRGBA(pixels);
}

void OffscreenRenderer::renderMovieFrame(uint8_t* pixels)
{
    colorConvertToRGB();
    gradeFrame();
    colorConvertToYUY2();
    readYUY2Frame(pixels);
    doneCurrent();
}

void OffscreenRenderer::flushFrame()
{
    m_pipeline->flush();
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
    return naming().outputFilePath(m_settings->format < t_OutputSettings::TiffSequenceFormat);
}

bool OffscreenRenderer::makeCurrent()
{
    if (m_context->makeCurrent(m_surface))
        return true;
    qWarning() << "can't make context current...";
    return false;
}

void OffscreenRenderer::doneCurrent()
{
    m_context->swapBuffers(m_surface);
    m_context->doneCurrent();
}

void OffscreenRenderer::releaseContext()
{
    m_context->doneCurrent();
}

} // namespace Velora
