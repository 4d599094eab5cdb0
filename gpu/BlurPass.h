#pragma once

#include "gpu/OffscreenTarget.h"
#include "gpu/PassQuad.h"

#include <cstdint>

class QMatrix4x4;
class QOpenGLShaderProgram;

namespace Velora {

class GradingState;
class ProgramCache;

// The separable blur that softens the picture for the smaller film gauges: one pass draws the
// frame on unit 0 along x into its first texture and that along y into its second, which it
// leaves bound on unit 0 for the grade. Its textures get the source size at the first blur:
// most gauges never blur, and two float frames are 66 MB at 1080p.
class BlurPass
{
public:
    explicit BlurPass(QOpenGLFunctions_4_0_Core* gl);

    void setSourceSize(uint32_t width, uint32_t height);
    bool initializeTextures();
    bool initializeFramebuffer();
    bool initializeQuad(QOpenGLShaderProgram& program, GLint positionLocation, GLint coordinateLocation);

    // With the weights and offsets of the grade; the caller restores its own target.
    void draw(const ProgramCache& programs, const GradingState& state, const QMatrix4x4& matrix);

private:
    void sizeTextures();

    QOpenGLFunctions_4_0_Core* m_gl;
    OffscreenTarget m_target;
    PassQuad m_quad;
    bool m_sized = false;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

} // namespace Velora
