#pragma once

#include <QOpenGLFunctions_4_0_Core>

namespace Velora {

// The framebuffers and the viewport bound when it is made, bound again by restore: an off-screen
// pass (the blur, the histogram, a bake) drawn while the caller's target is bound leaves it as
// it found it.
class BoundTarget
{
public:
    explicit BoundTarget(QOpenGLFunctions_4_0_Core* gl);
    void restore() const;

private:
    QOpenGLFunctions_4_0_Core* m_gl;
    GLint m_drawFramebuffer = 0;
    GLint m_readFramebuffer = 0;
    GLint m_viewport[4] = {};
};

} // namespace Velora
