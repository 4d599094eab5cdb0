#include "render/OffscreenRenderer.h"

#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "gpu/ShaderProcessor.h"
#include "media/Frame.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace Velora {

namespace {

enum Texture
{
    SourceTexture1,
    SourceTexture2,
    OutputTexture
};

using SwapIntervalSetter = int (*)(int);
using SwapIntervalGetter = int (*)();

} // namespace

OffscreenRenderer::OffscreenRenderer(QOffscreenSurface* surface) : m_surface(surface) {}

OffscreenRenderer::~OffscreenRenderer()
{
    if (m_context) {
        m_context->makeCurrent(m_surface);
        delete m_shaderProcessor;
        if (m_functions) {
            m_functions->glDeleteFramebuffers(1, &m_sourceFramebuffer);
            m_functions->glDeleteFramebuffers(1, &m_outputFramebuffer);
            m_functions->glDeleteTextures(3, m_textures);
            m_functions->glDeleteRenderbuffers(1, &m_renderbuffer);
        }
        delete m_functions;
        m_context->doneCurrent();
        delete m_context;
    }
    qDebug() << "Destruction of OffscreenRenderer completed";
}

bool OffscreenRenderer::initializeOpenGL()
{
    m_context = new (std::nothrow) QOpenGLContext;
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
    m_functions = new (std::nothrow) QOpenGLFunctions_4_0_Core;
    if (!m_functions || !m_functions->initializeOpenGLFunctions()) {
        qCritical() << "Can't initialize openGL functions for on disk rendering!";
        return false;
    }
    m_functions->glDisable(GL_DEPTH_TEST);
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    m_functions->glViewport(0, 0, m_settings->width, m_settings->height);

    m_shaderProcessor = new (std::nothrow) ShaderProcessor(m_context);
    if (!m_shaderProcessor)
        return false;
    if (!m_shaderProcessor->initialize(m_item, nullptr, unsigned(m_settings->width),
                                       unsigned(m_settings->height), FitMethod(m_settings->stretch))) {
        qCritical() << "Can't initialize openGL shaderProcessor for on disk rendering!";
        return false;
    }
    m_shaderProcessor->setGrainAnimated(true);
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

bool OffscreenRenderer::checkTexture(int index, const char* failure)
{
    const GLenum error = m_functions->glGetError();
    if (error != GL_NO_ERROR) {
        qWarning() << failure << error;
        return false;
    }
    return index >= 0;
}

bool OffscreenRenderer::initializeOpenGLTexture()
{
    const AssetMetadata* asset = m_item->getAsset();
    struct TextureFormat
    {
        GLint internalFormat;
        GLenum type;
        int width;
        int height;
        GLint minification;
        GLint magnification;
        const char* failure;
    };
    const TextureFormat formats[3] = {
        // Packed pairs must never be blended: a texel holds two pixels. The row's level of detail
        // can round to minification, so both filters are nearest.
        {GL_RGBA8, GL_UNSIGNED_BYTE, asset->width, asset->height, GL_NEAREST, GL_NEAREST,
         "Can't create source texture 1 for offscreen renderering, err:"},
        {GL_RGBA32F, GL_FLOAT, asset->width, asset->height, GL_LINEAR, GL_LINEAR,
         "Can't create source texture 2 for offscreen renderering, err:"},
        {GL_RGBA32F, GL_FLOAT, m_settings->width, m_settings->height, GL_LINEAR, GL_LINEAR,
         "Can't create output texture 1 for offscreen renderering, err:"},
    };
    m_functions->glGenTextures(3, m_textures);
    for (int i = 0; i < 3; ++i) {
        m_functions->glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, formats[i].minification);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, formats[i].magnification);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_functions->glTexImage2D(GL_TEXTURE_2D, 0, formats[i].internalFormat, formats[i].width,
                                  formats[i].height, 0, GL_RGBA, formats[i].type, nullptr);
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);
        if (!checkTexture(i, formats[i].failure))
            return false;
    }
    return true;
}

bool OffscreenRenderer::initializeOpenGLFBO()
{
    m_functions->glGenFramebuffers(1, &m_sourceFramebuffer);
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_sourceFramebuffer);
    m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                        m_textures[SourceTexture1], 0);
    m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                                        m_textures[SourceTexture2], 0);
    if (m_functions->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        qWarning() << "FBO arn't complete";
        return false;
    }
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);

    m_functions->glGenFramebuffers(1, &m_outputFramebuffer);
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    m_functions->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                        m_textures[OutputTexture], 0);
    m_functions->glGenRenderbuffers(1, &m_renderbuffer);
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    m_functions->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_settings->width, m_settings->height);
    m_functions->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_functions->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER,
                                           m_renderbuffer);
    if (m_functions->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        qWarning() << "FBO output arn't complete";
        return false;
    }
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void OffscreenRenderer::uploadFrame(const uint8_t* pixels, const int32_t* bytesPerRow)
{
    const AssetMetadata* asset = m_item->getAsset();
    m_functions->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_functions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_functions->glBindTexture(GL_TEXTURE_2D, m_textures[SourceTexture1]);
    const int texel = asset->bytesPerTexel > 0 ? asset->bytesPerTexel : 4;
    auto upload = [&](const uint8_t* data, int rowLength) {
        if (rowLength <= 0)
            rowLength = asset->stride;
        // Rows may be padded: the texture takes the row's pixel pairs, the unpack length skips the rest.
        const int columns = qMin(rowLength / texel, (asset->width + 1) / 2);
        m_functions->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength / texel);
        m_functions->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, asset->height, GL_RGBA,
                                     GL_UNSIGNED_BYTE, data);
        m_functions->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    };
    if (pixels) {
        upload(pixels, bytesPerRow ? *bytesPerRow : 0);
    } else if (m_currentFrame) {
        QMutexLocker lock(&m_currentFrame->mutex);
        upload(m_currentFrame->data, m_currentFrame->bytesPerRow);
    }
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
}

void OffscreenRenderer::convertColors(uint32_t limitedMode, uint32_t fullMode, GLenum attachment,
                                      bool toOutput)
{
    const uint32_t range = m_item->getAsset()->colorRange;
    const GLuint framebuffer = toOutput ? m_outputFramebuffer : m_sourceFramebuffer;
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_functions->glDrawBuffer(attachment);
    // Any other range has no converter: the target keeps what it held.
    if (range == 1 || range == 2) {
        QMatrix4x4 projection;
        projection.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
        m_shaderProcessor->render(range == 1 ? limitedMode : fullMode,
                                  toOutput ? 0 : ShaderProcessor::AnySelection,
                                  toOutput ? &projection : nullptr);
        if (toOutput)
            m_functions->glViewport(0, 0, m_settings->width, m_settings->height);
        else
            m_functions->glViewport(0, 0, m_item->getAsset()->width, m_item->getAsset()->height);
        m_functions->glActiveTexture(GL_TEXTURE0);
        m_functions->glBindTexture(GL_TEXTURE_2D, m_textures[toOutput ? OutputTexture : SourceTexture1]);
        m_functions->glDrawArrays(GL_TRIANGLES, 0, 6);
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);
        m_shaderProcessor->release();
    }
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void OffscreenRenderer::colorConvertToRGB()
{
    convertColors(ShaderProcessor::LimitedYUY2ToRGB, ShaderProcessor::FullYUY2ToRGB, GL_COLOR_ATTACHMENT1,
                  false);
}

void OffscreenRenderer::gradeFrame()
{
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    m_functions->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_functions->glBindTexture(GL_TEXTURE_2D, m_textures[SourceTexture2]);
    // Flipped, so that row 0 of the output is the picture's top row.
    QMatrix4x4 projection;
    projection.ortho(-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f);
    m_shaderProcessor->render(ShaderProcessor::Grading, ShaderProcessor::RGBA, &projection);
    m_functions->glViewport(0, 0, m_settings->width, m_settings->height);
    m_functions->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_shaderProcessor->release();
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void OffscreenRenderer::colorConvertToYUY2()
{
    convertColors(ShaderProcessor::RGBToLimitedYUY2, ShaderProcessor::RGBToFullYUY2, GL_COLOR_ATTACHMENT1,
                  true);
}

void OffscreenRenderer::readYUY2Frame(uint8_t* pixels)
{
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    GLint readBuffer = 0;
    m_functions->glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    m_functions->glReadBuffer(GL_COLOR_ATTACHMENT1);
    m_functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_functions->glReadPixels(0, 0, m_settings->width, m_settings->height / 2, GL_RGBA, GL_UNSIGNED_BYTE,
                              pixels);
    m_functions->glReadBuffer(GLenum(readBuffer));
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void OffscreenRenderer::readRGBAFrame(uint8_t* pixels)
{
    m_functions->glBindTexture(GL_TEXTURE_2D, m_textures[OutputTexture]);
    m_functions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_functions->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
}

ExportNaming OffscreenRenderer::naming() const
{
    return ExportNaming(*m_settings->destination, m_item->getAsset()->name);
}

QString OffscreenRenderer::outputFilePath() const
{
    return naming().outputFilePath(m_settings->format < t_OutputSettings::TiffSequenceFormat);
}

bool OffscreenRenderer::createImageSequenceFolder()
{
    return naming().createImageSequenceFolder(m_settings->skipExisting != 0);
}

QString OffscreenRenderer::imageFilePattern() const
{
    return naming().imageFilePattern();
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

} // namespace Velora
