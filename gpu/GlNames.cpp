/*
 * Makes and frees a fixed-size set of texture or framebuffer names through the function table
 * passed in, which must outlive the object because the destructor calls it.
 */
#include "gpu/GlNames.h"

#include <QDebug>

namespace Velora {

GlNames::GlNames(QOpenGLFunctions_4_0_Core* gl, Kind kind, int count)
    : m_gl(gl), m_kind(kind), m_names(size_t(count), 0u)
{
}

GlNames::~GlNames()
{
    if (!m_generated)
        return;
    if (m_kind == Textures) {
        m_gl->glDeleteTextures(GLsizei(m_names.size()), m_names.data());
        return;
    }
    // Deleted singly so the error flag is read after each one; it can also hold an error from an
    // earlier GL call.
    for (GLuint& framebuffer : m_names) {
        m_gl->glDeleteFramebuffers(1, &framebuffer);
        if (const GLenum error = m_gl->glGetError())
            qDebug() << "Can't delete FBO" << error;
    }
}

// Call once: another call overwrites the held names without deleting them.
void GlNames::generate()
{
    if (m_kind == Textures)
        m_gl->glGenTextures(GLsizei(m_names.size()), m_names.data());
    else
        m_gl->glGenFramebuffers(GLsizei(m_names.size()), m_names.data());
    m_generated = true;
}

} // namespace Velora
