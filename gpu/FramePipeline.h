#pragma once

#include "gpu/FitMethod.h"
#include "gpu/FramePlan.h"
#include "gpu/GLNames.h"
#include "gpu/PassTimer.h"
#include "gpu/ShaderProcessor.h"

#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_4_0_Core>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

class QOpenGLContext;

namespace Velora {

class ClipSettings;

// The frame of one OpenGL context on its way through the GPU, as a chain of named passes:
// upload of a packed YUY2 frame, YUY2 to RGB, the grade (ShaderProcessor), RGB back to packed
// YUY2, and the read-back of the YUY2 or RGBA result. It owns the processor and the frame
// objects: the packed YUY2 source texture, the RGB texture, the graded output texture and the
// renderbuffer the packed output is drawn into. Which passes a frame goes through and which of
// those objects exist is its FramePlan, chosen once per clip and output before the objects are
// made (a window's serves every look, each frame graded as its look needs): the callers run only
// the passes the plan has (runs). An export's frame goes through its one chain (drawFrame,
// processFrame): the whole chain or one fused pass; a window uploads through two pixel-unpack
// buffers, converts where it must, and grades straight into its own framebuffer.
// Each pass can be timed (timingEnabled(), off by default, so an export pays nothing for it;
// see gpuTiming) and reports its figures when it is destroyed. Everything runs with the context
// current.
class FramePipeline : private QOpenGLFunctions_4_0_Core
{
public:
    enum PassName
    {
        UploadPass,
        ToRGBPass,
        GradePass,
        ToYUY2Pass,
        ReadBackPass,
        PassCount
    };
    enum Source
    {
        RGBSource,
        GradedSource
    };

    FramePipeline();
    // With the context current.
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // A processor for a picture without a file: width x height, colour range 1 limited or
    // 2 full, graded to the output size (0: the source size); null when its set-up fails.
    static std::unique_ptr<ShaderProcessor>
    createProcessor(QOpenGLContext* context, const ClipSettings& settings, int width, int height,
                    uint32_t colorRange, int outputWidth = 0, int outputHeight = 0, FitMethod fit = Stretch,
                    uint32_t** histogram = nullptr);

    // The set-up, in this order: the processor for a width x height source of a colour range
    // (1 limited, 2 full) and the output size, then the plan, then the textures, then the
    // framebuffers; the last two log what failed.
    void setProcessor(std::unique_ptr<ShaderProcessor> processor, int width, int height, uint32_t colorRange,
                      int outputWidth, int outputHeight);
    // The plan, chosen once per clip and output before any object is made, from the sizes, the
    // range and the processor's look and histogram as they are now, and: where the graded frame
    // goes, and whether the passes may be fused. A sequence is graded to bytes, so the float
    // output texture, 16 bytes a pixel that software GL fills with zeros (100 ms at 1080p), is
    // not made. Fused, a grade that reads each pixel alone at the source's size (no blur, no
    // histogram, an even width, a known range) reads the packed source itself and writes packed
    // YUY2 (or a sequence's RGBA) in one pass, with no float pictures between and no RGB or
    // output texture (grade must then put the top row first). A window's grades go to the
    // framebuffer bound when they run (gradeToBound), windowFramebuffer, which the passes bind
    // again when they are done; its set-up logs its failures in the window's words; its objects
    // serve every look, and each frame is graded as its look needs (prepareWindowFrame).
    void choosePlan(FramePlan::Output output, bool fuses, GLuint windowFramebuffer = 0);
    bool createTextures();
    bool createFramebuffers();
    const FramePlan& plan() const { return m_plan; }
    bool fusesPasses() const { return m_plan.grade() == FramePlan::GradeFused; }
    bool runs(PassName pass) const;
    // A window's next frame, graded as its look is now: straight from the packed texture while
    // the look needs no blur and its variant is built; true when it is first converted to RGB.
    bool prepareWindowFrame();
    // A window's: the two pixel-unpack buffers of uploadFromPixelBuffer, each of bytes bytes at
    // first (a fill re-sizes its buffer to the frame); after createTextures.
    bool createPixelBuffers(qsizetype bytes);
    // All three for a picture without a file (createProcessor), the output size 0 meaning the
    // source size.
    bool setUp(QOpenGLContext* context, const ClipSettings& settings, int width, int height,
               uint32_t colorRange = 1, int outputWidth = 0, int outputHeight = 0, FitMethod fit = Stretch,
               uint32_t** histogram = nullptr);

    ShaderProcessor* processor() const { return m_processor.get(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int outputWidth() const { return m_outputWidth; }
    int outputHeight() const { return m_outputHeight; }

    // The passes. upload takes rows of bytesPerRow bytes (padding allowed) of texels of
    // bytesPerTexel bytes, top row first.
    void upload(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel = 4);
    // A window's upload, in two halves so that the copy of one frame overlaps the texture
    // update from the frame before: uploadFromPixelBuffer updates the packed texture from the
    // buffer filled last (the upload pass; nothing when it was never filled), fillPixelBuffer
    // copies a frame into the other buffer, its first available bytes and black for the rest.
    // So the texture shows the frame filled one call before.
    void uploadFromPixelBuffer();
    void fillPixelBuffer(const uint8_t* pixels, size_t available, int bytesPerRow, int bytesPerTexel = 4);
    // Straight into the RGB texture instead of upload and toRGB: width x height RGBA floats.
    void uploadRGB(const float* rgba);
    void toRGB();
    // Into the output texture, or by the plan into the renderbuffer: a sequence's bytes for a
    // read-back that needs no conversion (readRGBA), a fused movie's packed YUY2.
    // topRowFirst flips the picture so that row 0 of the output is its top row (the export's
    // read-backs); otherwise rows go bottom first, as a window draws.
    void grade(uint32_t colorSelection = ShaderProcessor::RGBA, bool topRowFirst = true);
    // Into the framebuffer bound now (a window's), drawn into viewport, rows bottom first, the
    // picture turned clockwise by rotation (quarter turns: the viewport has the turned size).
    void gradeToBound(const QRect& viewport, uint32_t rotation = 0,
                      uint32_t colorSelection = ShaderProcessor::AnySelection);
    // From the graded output, or (RGBSource, output size the source size) from the RGB texture.
    void toYUY2(Source source = GradedSource);
    // The packed YUY2 output: output width x 2 bytes a row.
    void readYUY2(uint8_t* pixels);
    // The graded picture as RGBA bytes, output width x 4 bytes a row, row 0 first: a sequence's
    // from the renderbuffer, else from the output texture.
    void readRGBA(uint8_t* pixels);
    // Starts the passes drawn so far, so that the caller's own work overlaps them (software GL
    // draws only when flushed or read).
    void flush();
    // The one frame chain of an export. drawFrame: the plan's passes on a frame from its upload
    // (pixels null keeps the texture's picture) to its grade, top row first, which a sequence
    // then reads back (readRGBA); processFrame: a movie's, on to its packed YUY2 read-back.
    void drawFrame(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel = 4);
    void processFrame(const uint8_t* pixels, int bytesPerRow, uint8_t* yuy2, int bytesPerTexel = 4);

    // RGBA floats of the RGB texture and of the output texture, row 0 first.
    std::vector<float> readRGBFloats();
    std::vector<float> readGradedFloats();
    // The graded output as an 8-bit picture, row 0 at the top.
    QImage gradedImage();

    void setTimingEnabled(bool enabled);
    bool isTimingEnabled() const { return m_timers[0]->isEnabled(); }
    // Reads the results still pending, so that every timer's last() is the last frame's.
    void collectTimings();
    const PassTimer& timer(PassName pass) const { return *m_timers[pass]; }
    // The timers' gpuTiming debug lines, one a pass that was timed.
    void reportTimings() const;

private:
    class TimedPass;
    // A pixel-unpack buffer and the rows it was last filled with (0: never filled).
    struct PixelBuffer
    {
        QOpenGLBuffer buffer{QOpenGLBuffer::PixelUnpackBuffer};
        int bytesPerRow = 0;
        int bytesPerTexel = 4;
    };

    bool initializeFunctions();
    FramePlan::Needs needs(FramePlan::Output output, bool fuses) const;
    bool isWindow() const { return m_plan.output() == FramePlan::WindowOutput; }
    void updatePackedTexture(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel);
    void convertColors(uint32_t limitedMode, uint32_t fullMode, bool toOutput, GLuint source);
    // The one place the converted picture is mapped onto a target.
    void drawGrade(uint32_t colorSelection, const QMatrix4x4* matrix, const QRect& viewport,
                   const QMatrix4x4* drawMatrix = nullptr);
    void gradeFused(uint32_t colorSelection);
    // Fills an odd side's added column and row of a grade drawn into picture by repeating its
    // edge, in the bound output framebuffer.
    void repeatEdges(GLenum attachment, const QRect& picture, bool topRowFirst);
    std::vector<float> readFloats(GLuint framebuffer, GLenum attachment, int width, int height);
    // The fused grade's texels as rows of bytesPerPixel bytes a pixel, output width long.
    void readFusedRows(uint8_t* pixels, int bytesPerPixel);
    int fusedColumns() const;

    std::unique_ptr<ShaderProcessor> m_processor;
    std::array<std::unique_ptr<PassTimer>, PassCount> m_timers;
    int m_width = 0;
    int m_height = 0;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    uint32_t m_colorRange = 1;
    bool m_functionsReady = false;
    FramePlan m_plan;
    bool m_planChosen = false;
    // How the frame drawn next is graded: the plan's, or a window's by its look.
    FramePlan::Grade m_frameGrade = FramePlan::GradeRGB;
    GLuint m_windowFramebuffer = 0;
    GLTextures m_textures{3}; // packed YUY2 source, RGB source, graded output
    GLRenderbuffers m_renderbuffer;
    GLFramebuffers m_sourceFramebuffer;
    GLFramebuffers m_outputFramebuffer;
    PixelBuffer m_pixelBuffers[2];
    // A fused read-back whose rows end inside a texel goes through here.
    std::vector<uint8_t> m_fusedRows;
    uint8_t m_pixelBufferIndex = 0;
};

} // namespace Velora
