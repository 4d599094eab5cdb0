/*
 * Blurs the frame on texture unit 0 in two draws of one quad, with a fragment subroutine choosing
 * the direction. The horizontal result goes to the target's first texture, and the vertical draw
 * reads that and fills the second, left bound on unit 0. The source size has to be set before the
 * first draw, which sizes the textures once.
 */
#include "gpu/BlurPass.h"

#include "gpu/GradingState.h"
#include "gpu/ProgramCache.h"

#include <QOpenGLShaderProgram>

namespace Velora {

namespace {

// Upside down: the two passes of one blur cancel it.
const float BlurCoordinates[12] = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1};

} // namespace

BlurPass::BlurPass(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl), m_target(gl, 2) {}

void BlurPass::setSourceSize(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
}

// One texel each stands in until the first draw, so that setting up needs no source size.
bool BlurPass::initializeTextures()
{
    // With alpha: software GL draws and samples 16-byte texels much faster than 12-byte ones.
    m_target.createTextures(GL_RGBA32F, 1, 1, GL_LINEAR, true);
    return true;
}

bool BlurPass::initializeFramebuffer()
{
    return m_target.createFramebuffer("Blur FBO aren't complete");
}

bool BlurPass::initializeQuad(QOpenGLShaderProgram& program, GLint positionLocation, GLint coordinateLocation)
{
    return m_quad.create(program, BlurCoordinates, positionLocation, coordinateLocation, true);
}

void BlurPass::sizeTextures()
{
    if (m_sized)
        return;
    m_sized = true;
    // On the free unit: unit 0 holds the frame the blur reads.
    GLint active = GL_TEXTURE0;
    m_gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    m_gl->glActiveTexture(GL_TEXTURE7);
    m_target.resize(int(m_width), int(m_height));
    m_gl->glActiveTexture(GLenum(active));
}

void BlurPass::draw(const ProgramCache& programs, const GradingState& state, const QMatrix4x4& matrix)
{
    // Comes before the pass binds anything, while the caller's frame is still on unit 0.
    sizeTextures();
    QOpenGLShaderProgram* program = programs.program(ProgramCache::BlurProgram);
    const GLuint horizontal = programs.subroutine(ProgramCache::HorizontalBlur);
    const GLuint vertical = programs.subroutine(ProgramCache::VerticalBlur);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_target.framebuffer());
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT0);
    program->bind();
    m_quad.bind();
    program->setUniformValue(programs.location(ProgramCache::UniBlurMatrix), matrix);
    program->setUniformValueArray(programs.location(ProgramCache::UniBlurOffset), state.blurOffsets(), 2, 1);
    program->setUniformValueArray(programs.location(ProgramCache::UniBlurWeight), state.blurWeights(), 3, 1);
    // Binding a program resets its subroutine choice in GL, so this follows the bind and is set
    // anew for the second draw.
    m_gl->glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &horizontal);
    m_gl->glViewport(0, 0, GLsizei(m_width), GLsizei(m_height));
    // The input is on unit 0 whichever unit the last pass left active.
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);

    // Sampling the texture being drawn into is undefined in GL, so the vertical draw writes the
    // other attachment.
    m_gl->glDrawBuffer(GL_COLOR_ATTACHMENT1);
    m_gl->glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &vertical);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_target.texture(0));
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);

    m_quad.release();
    program->release();
    m_gl->glBindTexture(GL_TEXTURE_2D, m_target.texture(1));
}

} // namespace Velora
