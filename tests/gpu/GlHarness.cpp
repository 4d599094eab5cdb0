#include "tests/gpu/GlHarness.h"

#include "tools/DataRootGenerator.h"

#include <QDebug>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_0_Core>
#include <QTemporaryDir>

namespace Velora::Test {

bool GlHarness::ensureDataRoot(QTemporaryDir* scratch)
{
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (!programData.isEmpty() && QDir(programData + QStringLiteral("/Zentarine")).exists())
        return true;
    if (!scratch->isValid() || !DataRootGenerator(scratch->path()).writeAll())
        return false;
    qputenv("PROGRAMDATA", QFile::encodeName(scratch->path()));
    return true;
}

GlHarness::GlHarness()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // No vertical sync: frames are paced by their own work only.
    format.setSwapInterval(0);
    m_surface = new QOffscreenSurface();
    m_surface->setFormat(format);
    m_surface->create();
    m_context = new QOpenGLContext();
    m_context->setFormat(format);
    if (!m_context->create() || !m_context->makeCurrent(m_surface)) {
        qWarning() << "No OpenGL 4.0 core context";
        return;
    }
    auto* functions = m_context->versionFunctions<QOpenGLFunctions_4_0_Core>();
    if (functions && functions->initializeOpenGLFunctions())
        m_gl = functions;
}

GlHarness::~GlHarness()
{
    if (m_gl) {
        m_context->makeCurrent(m_surface);
        m_processor.reset();
        destroyFrameObjects();
        m_context->doneCurrent();
    }
    delete m_context;
    delete m_surface;
}

void GlHarness::destroyFrameObjects()
{
    if (m_textures[0]) {
        m_gl->glDeleteFramebuffers(1, &m_sourceFramebuffer);
        m_gl->glDeleteFramebuffers(1, &m_outputFramebuffer);
        m_gl->glDeleteRenderbuffers(1, &m_renderbuffer);
        m_gl->glDeleteTextures(3, m_textures);
        m_textures[0] = 0;
    }
}

bool GlHarness::setUp(const ClipSettings& settings, int width, int height, int outputWidth, int outputHeight,
                      FitMethod fit, bool histogram, uint32_t colorRange)
{
    if (!m_gl)
        return false;
    m_processor.reset();
    destroyFrameObjects();
    m_width = width;
    m_height = height;
    m_outputWidth = outputWidth ? outputWidth : width;
    m_outputHeight = outputHeight ? outputHeight : height;
    m_colorRange = colorRange;
    for (int c = 0; c < 3; ++c) {
        m_histogram[c].assign(ShaderProcessor::HistogramBins, 0u);
        m_histogramArrays[c] = m_histogram[c].data();
    }

    // The renderer's frame objects. The YUY2 texture filters to the nearest texel both ways, so
    // that every pixel reads its own packed pair: sampled at half the horizontal rate, llvmpipe
    // may take a quad for minified and would blend neighbouring pairs with a linear filter.
    m_gl->glGenTextures(3, m_textures);
    const struct
    {
        GLint internalFormat;
        int width, height;
        GLint filter;
        GLenum type;
    } textures[] = {{GL_RGBA8, width, height, GL_NEAREST, GL_UNSIGNED_BYTE},
                    {GL_RGBA32F, width, height, GL_LINEAR, GL_FLOAT},
                    {GL_RGBA32F, m_outputWidth, m_outputHeight, GL_LINEAR, GL_FLOAT}};
    for (int i = 0; i < 3; ++i) {
        m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, textures[i].filter);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, textures[i].filter);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, textures[i].internalFormat, textures[i].width,
                           textures[i].height, 0, GL_RGBA, textures[i].type, nullptr);
    }
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_gl->glGenRenderbuffers(1, &m_renderbuffer);
    m_gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    m_gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_outputWidth, m_outputHeight);
    m_gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);

    m_gl->glGenFramebuffers(1, &m_sourceFramebuffer);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_sourceFramebuffer);
    m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[0], 0);
    m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, m_textures[1], 0);
    bool complete = m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_gl->glGenFramebuffers(1, &m_outputFramebuffer);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[2], 0);
    m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, m_renderbuffer);
    complete = complete && m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        qWarning() << "Harness framebuffers are not complete";
        return false;
    }

    m_processor = createProcessor(settings, width, height, outputWidth, outputHeight, fit,
                                  histogram ? m_histogramArrays : nullptr);
    return m_processor != nullptr;
}

std::unique_ptr<ShaderProcessor> GlHarness::createProcessor(const ClipSettings& settings, int width,
                                                            int height, int outputWidth, int outputHeight,
                                                            FitMethod fit, uint32_t** histogram)
{
    AssetMetadata asset;
    asset.width = width;
    asset.height = height;
    asset.stride = width * 2;
    asset.colorRange = m_colorRange;
    ClipSettings clipSettings = settings;
    const SequenceItem item(&asset, &clipSettings);
    std::unique_ptr<ShaderProcessor> processor(new ShaderProcessor(m_context));
    if (!processor->initialize(&item, histogram, uint32_t(outputWidth), uint32_t(outputHeight), fit))
        return nullptr;
    return processor;
}

void GlHarness::uploadYUY2(const QByteArray& frame)
{
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[0]);
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width / 2, m_height, GL_RGBA, GL_UNSIGNED_BYTE,
                          frame.constData());
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void GlHarness::uploadRGB(const std::vector<float>& rgba)
{
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[1]);
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_FLOAT, rgba.data());
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
}

void GlHarness::convertToRGB()
{
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_sourceFramebuffer);
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT1);
    m_processor->render(m_colorRange == 2 ? ShaderProcessor::FullYUY2ToRGB
                                          : ShaderProcessor::LimitedYUY2ToRGB,
                        ShaderProcessor::AnySelection, nullptr);
    m_gl->glViewport(0, 0, m_width, m_height);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[0]);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_processor->release();
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlHarness::grade(uint32_t colorSelection, bool topRowFirst)
{
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[1]);
    QMatrix4x4 flipped;
    flipped.ortho(-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f);
    m_processor->render(ShaderProcessor::Grading, colorSelection, topRowFirst ? &flipped : nullptr);
    m_gl->glViewport(0, 0, m_outputWidth, m_outputHeight);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_processor->release();
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlHarness::convertToYUY2(bool fromGraded)
{
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer);
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT1);
    QMatrix4x4 matrix;
    matrix.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    m_processor->render(m_colorRange == 2 ? ShaderProcessor::RGBToFullYUY2
                                          : ShaderProcessor::RGBToLimitedYUY2,
                        ShaderProcessor::RGBA, &matrix);
    m_gl->glViewport(0, 0, m_outputWidth, m_outputHeight);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[fromGraded ? 2 : 1]);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_processor->release();
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

QByteArray GlHarness::processFrame(const QByteArray& frame)
{
    uploadYUY2(frame);
    convertToRGB();
    grade();
    convertToYUY2();
    return readYUY2();
}

std::vector<float> GlHarness::readFloats(GLuint framebuffer, GLenum attachment, int width, int height)
{
    std::vector<float> pixels(size_t(width) * height * 4);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    m_gl->glReadBuffer(attachment);
    m_gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<float> GlHarness::readRGB()
{
    return readFloats(m_sourceFramebuffer, GL_COLOR_ATTACHMENT1, m_width, m_height);
}

std::vector<float> GlHarness::readGraded()
{
    return readFloats(m_outputFramebuffer, GL_COLOR_ATTACHMENT0, m_outputWidth, m_outputHeight);
}

QByteArray GlHarness::readYUY2()
{
    QByteArray bytes(m_outputWidth * m_outputHeight * 2, '\0');
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_outputFramebuffer);
    m_gl->glReadBuffer(GL_COLOR_ATTACHMENT1);
    m_gl->glReadPixels(0, 0, m_outputWidth, m_outputHeight / 2, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return bytes;
}

QImage GlHarness::gradedImage()
{
    QImage image(m_outputWidth, m_outputHeight, QImage::Format_RGBA8888);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_outputFramebuffer);
    m_gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, image.bytesPerLine() / 4);
    m_gl->glReadPixels(0, 0, m_outputWidth, m_outputHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    m_gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
}

} // namespace Velora::Test
