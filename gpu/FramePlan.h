#pragma once

#include <cstdint>

namespace Velora {

// What each frame of one FramePipeline goes through and which of its objects exist, chosen once
// before any object is made: from where the frame goes, the source's and the output's sizes and
// range, the look (whether it blurs) and what the caller needs (the histogram of every frame,
// the passes fused or the exact chain). The pipeline makes only the objects of its plan, and the
// callers run only the passes the plan has.
class FramePlan
{
public:
    // Where the graded frame goes: read back as packed YUY2 (a movie, and the tests' exact
    // chain, which also keeps the float picture), read back as RGBA bytes (a sequence), or drawn
    // into the window's framebuffer.
    enum Output
    {
        MovieOutput,
        SequenceOutput,
        WindowOutput
    };
    // How the grading pass reads its frame: the RGB texture; the packed source a pixel (or two)
    // a fragment, written as packed YUY2 or RGBA bytes in one pass with no float picture between;
    // or (a window's) the packed source sampled where the quad places it, as the RGB texture
    // would be.
    enum Grade
    {
        GradeRGB,
        GradeFused,
        GradeSampledPacked
    };
    struct Needs
    {
        Output output = MovieOutput;
        int width = 0;
        int height = 0;
        int outputWidth = 0;
        int outputHeight = 0;
        // 1 limited, 2 full; any other has no converter.
        uint32_t colorRange = 1;
        bool blur = false;
        bool histogram = false;
        // Off: every pass on every pixel, the chain the others are held against.
        bool fuse = false;
        // Whether the grading variant that reads the packed source was built; a plan that needs
        // it is chosen again without when it was not.
        bool packedVariant = true;
    };

    static FramePlan choose(const Needs& needs);

    Output output() const { return m_output; }
    // The grade of the look the plan was chosen for.
    Grade grade() const { return m_grade; }
    // A window's grade for a frame of a look, whose objects serve every look: from the packed
    // texture where the plan allows it and the look needs no blur, else from the RGB texture.
    Grade windowGrade(bool blur) const { return m_windowPacked && !blur ? GradeSampledPacked : GradeRGB; }
    // The passes between the upload and the read-back (or a window's draw).
    bool convertsToRGB() const { return m_convertsToRGB; }
    bool convertsToYUY2() const { return m_convertsToYUY2; }
    // The grade goes to the renderbuffer as RGBA bytes, for a read-back that needs no
    // conversion.
    bool gradesToBytes() const { return m_output == SequenceOutput; }
    // The fused grade writes sixteen bytes a fragment, one texel of a 32-bit unsigned RGBA
    // renderbuffer that many times narrower than the picture: eight pixels of packed YUY2, or
    // four of RGBA bytes; the last texel of a row may hold pixels past its end. 1 otherwise.
    int pixelsPerFragment() const { return m_grade != GradeFused ? 1 : gradesToBytes() ? 4 : 8; }

    // The objects: the RGB texture of the converted source (with its framebuffer), sampled
    // NEAREST where the grade reads each pixel alone at the source's size; the float output
    // texture; the output framebuffer with its renderbuffer; a window's two pixel-unpack
    // buffers.
    bool hasRGBTexture() const { return m_rgbTexture; }
    bool readsRGBAlone() const { return m_rgbAlone; }
    bool hasOutputTexture() const { return m_outputTexture; }
    bool hasOutputFramebuffer() const { return m_output != WindowOutput; }
    bool hasPixelBuffers() const { return m_output == WindowOutput; }
    // The output is the source's size with an odd side one longer (a movie's): the source's
    // pixels stay one to one and the added column or row repeats the picture's edge.
    bool padsEdges() const { return m_padsEdges; }

private:
    Output m_output = MovieOutput;
    Grade m_grade = GradeRGB;
    bool m_convertsToRGB = true;
    bool m_convertsToYUY2 = false;
    bool m_rgbTexture = true;
    bool m_rgbAlone = false;
    bool m_outputTexture = false;
    bool m_padsEdges = false;
    bool m_windowPacked = false;
};

} // namespace Velora
