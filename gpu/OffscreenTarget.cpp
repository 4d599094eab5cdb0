/*
 * Allocates textures to draw into and attaches them to one framebuffer. createTextures comes
 * first, since createFramebuffer attaches the names it made. It also stores the format, filter and
 * wrap, so that resize can later give the same names new storage while they stay attached.
 */
#include "gpu/OffscreenTarget.h"

#include <QDebug>

namespace Velora {

OffscreenTarget::OffscreenTarget(QOpenGLFunctions_4_0_Core* gl, int textures) : m_gl(gl), m_textures(textures)
{
}

void OffscreenTarget::createTextures(GLint internalFormat, int width, int height, GLint filter, bool wrap)
{
    m_internalFormat = internalFormat;
    m_filter = filter;
    m_wrap = wrap;
    m_textures.create();
    resize(width, height);
}

void OffscreenTarget::resize(int width, int height)
{
    for (int i = 0; i < m_textures.count(); ++i) {
        m_gl->glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_filter);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_filter);
        // Without this GL's default stays, which repeats the picture beyond its edges.
        if (m_wrap) {
            m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // With level 0 as the only level, the texture is complete without mipmaps.
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // No pixels are passed, so the format and type given here convert nothing:
        // m_internalFormat decides the storage, whose contents are undefined until something is
        // drawn.
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, m_internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT,
                           nullptr);
        m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
}

bool OffscreenTarget::createFramebuffer(const char* failure)
{
    m_framebuffer.create();
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
    for (int i = 0; i < m_textures.count(); ++i)
        m_gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                                     m_textures[i], 0);
    if (m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        qDebug() << "ShaderProcessor:" << failure;
        return false;
    }
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

} // namespace Velora
