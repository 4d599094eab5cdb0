#pragma once

#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "gpu/FitMethod.h"
#include "gpu/ShaderProcessor.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <vector>

class QOffscreenSurface;
class QTemporaryDir;
class QOpenGLContext;
class QOpenGLFunctions_4_0_Core;

namespace Velora::Test {

// An off-screen OpenGL 4.0 core context with one ShaderProcessor and the frame objects an
// export uses: a packed YUY2 source texture, the converted RGB texture, the graded output
// texture and the YUY2 renderbuffer. The context stays current while the harness lives.
class GlHarness
{
public:
    GlHarness();
    ~GlHarness();
    GlHarness(const GlHarness&) = delete;
    GlHarness& operator=(const GlHarness&) = delete;

    // For the programs outside the test run: keeps the installed data root named by PROGRAMDATA,
    // or writes the synthetic one into scratch and points PROGRAMDATA at it. Call it before
    // anything reads the film data.
    static bool ensureDataRoot(QTemporaryDir* scratch);

    bool isValid() const { return m_gl != nullptr; }
    QOpenGLFunctions_4_0_Core* gl() const { return m_gl; }

    // A processor for a width x height source (colour range 1 limited, 2 full) graded to the
    // output size (0: the source size); with histogram, the processor fills histogram().
    bool setUp(const ClipSettings& settings, int width, int height, int outputWidth = 0, int outputHeight = 0,
               FitMethod fit = Stretch, bool histogram = false, uint32_t colorRange = 1);
    ShaderProcessor* processor() const { return m_processor.get(); }
    // A processor alone, without frame objects; null when its set-up fails.
    std::unique_ptr<ShaderProcessor> createProcessor(const ClipSettings& settings, int width, int height,
                                                     int outputWidth = 0, int outputHeight = 0,
                                                     FitMethod fit = Stretch, uint32_t** histogram = nullptr);
    const uint32_t* histogram(int channel) const { return m_histogram[channel].data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int outputWidth() const { return m_outputWidth; }
    int outputHeight() const { return m_outputHeight; }

    // width x 2 bytes a row, top row first.
    void uploadYUY2(const QByteArray& frame);
    // Straight into the RGB texture: width x height RGBA floats, top row first.
    void uploadRGB(const std::vector<float>& rgba);
    void convertToRGB();
    // The grade into the output texture. topRowFirst uses the export's flipped projection;
    // otherwise the processor's own matrix (rows bottom first, as the preview draws).
    void grade(uint32_t colorSelection = ShaderProcessor::RGBA, bool topRowFirst = true);
    // From the graded output, or (fromGraded false, output size the source size) straight from
    // the RGB texture.
    void convertToYUY2(bool fromGraded = true);
    // Everything an exported movie frame goes through; returns the packed YUY2 result.
    QByteArray processFrame(const QByteArray& frame);

    // RGBA floats of the RGB texture and the output texture, row 0 first.
    std::vector<float> readRGB();
    std::vector<float> readGraded();
    // The packed YUY2 output: outputWidth x 2 bytes a row.
    QByteArray readYUY2();
    // The graded output as an 8-bit picture, row 0 at the top.
    QImage gradedImage();

private:
    void destroyFrameObjects();
    std::vector<float> readFloats(GLuint framebuffer, GLenum attachment, int width, int height);

    QOffscreenSurface* m_surface = nullptr;
    QOpenGLContext* m_context = nullptr;
    QOpenGLFunctions_4_0_Core* m_gl = nullptr;

    std::unique_ptr<ShaderProcessor> m_processor;
    std::vector<uint32_t> m_histogram[3];
    uint32_t* m_histogramArrays[3] = {};

    int m_width = 0;
    int m_height = 0;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    uint32_t m_colorRange = 1;
    GLuint m_textures[3] = {}; // YUY2 source, RGB source, graded output
    GLuint m_renderbuffer = 0;
    GLuint m_sourceFramebuffer = 0;
    GLuint m_outputFramebuffer = 0;
};

} // namespace Velora::Test
