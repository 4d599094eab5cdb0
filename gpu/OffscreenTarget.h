#pragma once

#include "gpu/GLNames.h"

#include <QOpenGLFunctions_4_0_Core>

namespace Velora {

// Textures the processor draws into off screen through one framebuffer, texture i on colour
// attachment i: the blur's two and the histogram's one. Float storage of a given size, no data.
class OffscreenTarget
{
public:
    OffscreenTarget(QOpenGLFunctions_4_0_Core* gl, int textures);

    void createTextures(GLint internalFormat, int width, int height, GLint filter, bool wrap);
    // The framebuffer with the textures attached; false, after failure as a debug message, when
    // it is incomplete (it stays bound then).
    bool createFramebuffer(const char* failure);
    // New storage of this size for every texture, on the active unit.
    void resize(int width, int height);

    GLuint framebuffer() const { return m_framebuffer[0]; }
    GLuint texture(int index) const { return m_textures[index]; }

private:
    QOpenGLFunctions_4_0_Core* m_gl;
    GLTextures m_textures;
    GLFramebuffers m_framebuffer;
    GLint m_internalFormat = GL_RGBA32F;
    GLint m_filter = GL_LINEAR;
    bool m_wrap = false;
};

} // namespace Velora
