/*
 * Reads the current bindings from GL when constructed; restore has to be called, since no
 * destructor does it.
 */
#include "gpu/BoundTarget.h"

namespace Velora {

BoundTarget::BoundTarget(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl)
{
    m_gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
    m_gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
    m_gl->glGetIntegerv(GL_VIEWPORT, m_viewport);
}

void BoundTarget::restore() const
{
    // Bound one by one, as GL_FRAMEBUFFER would set both to the same one.
    m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_drawFramebuffer));
    m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_readFramebuffer));
    m_gl->glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

} // namespace Velora
