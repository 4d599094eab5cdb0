/*
 * Draws the grade into an off-screen picture, copies it back to memory and counts it into the
 * histogram's bars. draw runs first, with the GL context current; compute and image then work from
 * the copies in m_picture and m_levelled and need no GL. m_beforeLevels has to be the same for
 * draw and the compute after it, since it decides whether m_levelled is filled and whether it is
 * read.
 */
#include "gpu/HistogramPass.h"

#include <QImage>
#include <QMutexLocker>

#include <cstring>

namespace Velora {

namespace {

// 3,000,000 / 131,072: the levels widget's scale for a 512 x 256 histogram picture.
constexpr float HistogramScale = 22.888184f;

} // namespace

HistogramPass::HistogramPass(QOpenGLFunctions_4_0_Core* gl)
    : m_gl(gl), m_target(gl, 1), m_picture(size_t(Width) * Height * 4, 0),
      m_levelled(size_t(Width) * Height * 4, 0)
{
}

bool HistogramPass::initialize()
{
    m_target.createTextures(GL_RGB32F, Width, Height, GL_NEAREST, false);
    return m_target.createFramebuffer("Histogram FBO aren't complete");
}

void HistogramPass::draw(const std::function<void(Levels)>& drawGrade)
{
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_target.framebuffer());
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    m_gl->glViewport(0, 0, Width, Height);
    drawGrade(m_beforeLevels ? WithoutLevels : WithLevels);
    // The second drawing goes over the same texture, so this copy has to be taken first.
    readBack(m_picture);
    if (m_beforeLevels) {
        drawGrade(GradedLevels);
        readBack(m_levelled);
    }
}

void HistogramPass::readBack(std::vector<uint8_t>& into)
{
    // On whatever unit is active, which may hold the frame the grade draws next.
    GLint bound = 0;
    m_gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_target.texture(0));
    // Floats are clamped to 0..1 on the way to bytes, so 1.3 reads as 255 and -0.2 as 0; the
    // texture has no alpha, which comes back as 255.
    m_gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, into.data());
    m_gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// Needs hasOutput() to be true: the arrays are written without a test here.
void HistogramPass::compute()
{
    QMutexLocker lock(&m_mutex);
    std::memset(m_counts, 0, sizeof(m_counts));
    const size_t pixels = size_t(Width) * Height;
    const uint8_t* picture = m_picture.data();
    for (size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < 3; ++c)
            ++m_counts[c][picture[p * 4 + c]];
    }
    if (m_beforeLevels) {
        // The end bins hold the levels' clipping alone, not also the picture's own black and
        // white, which would count those pixels twice.
        const uint8_t* levelled = m_levelled.data();
        for (int c = 0; c < 3; ++c)
            m_counts[c][0] = m_counts[c][255] = 0;
        for (size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = levelled[p * 4 + c];
                m_counts[c][0] += v == 0 ? 1 : 0;
                m_counts[c][255] += v == 255 ? 1 : 0;
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            // Each byte value fills two neighbouring entries, the fraction cut off: 1000 pixels at
            // 255 give 22888.18, so 22888 in entries 510 and 511.
            const uint32_t value = uint32_t(float(m_counts[c][i]) * HistogramScale);
            m_output[c][2 * i] = value;
            m_output[c][2 * i + 1] = value;
        }
    }
}

QImage* HistogramPass::image() const
{
    // The caller owns it; its pixels are a copy.
    QImage* image = new QImage(Width, Height, QImage::Format_RGBA8888);
    for (int y = 0; y < Height; ++y)
        std::memcpy(image->scanLine(y), m_picture.data() + size_t(y) * Width * 4, Width * 4);
    return image;
}

} // namespace Velora
