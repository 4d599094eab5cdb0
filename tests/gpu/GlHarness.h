#pragma once

#include "gpu/FitMethod.h"
#include "gpu/FramePipeline.h"
#include "gpu/OffscreenContext.h"
#include "gpu/ShaderProcessor.h"
#include "records/ClipSettings.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <vector>

class QOpenGLFunctions_4_0_Core;

namespace Velora::Test {

// The product's frame pipeline on an off-screen OpenGL 4.0 core context of its own, set up for
// a picture without a file, with the histogram arrays a preview would hand over. The context
// stays current while the harness lives.
class GlHarness
{
public:
    GlHarness();
    ~GlHarness();
    GlHarness(const GlHarness&) = delete;
    GlHarness& operator=(const GlHarness&) = delete;

    // width x height packed YUY2 bytes drawn from low..high by a generator of this seed.
    static QByteArray randomYUY2Frame(int width, int height, quint32 seed, int low, int high);

    bool isValid() const { return m_context.isValid(); }
    QOpenGLFunctions_4_0_Core* gl() const { return m_context.functions(); }

    // A pipeline for a width x height source (colour range 1 limited, 2 full) graded to the
    // output size (0: the source size); with histogram, the processor fills histogram().
    bool setUp(const ClipSettings& settings, int width, int height, int outputWidth = 0, int outputHeight = 0,
               FitMethod fit = Stretch, bool histogram = false, uint32_t colorRange = 1);
    // How the next setUp grades: the exact chain (every stage on every pixel, four passes; the
    // default, which the tests hold against the CPU maths), or as an export does (the colour
    // baked where it is within a code, the passes fused where they can be); a movie's packed
    // YUY2, or a sequence's RGBA bytes.
    enum Path
    {
        ExactChain,
        ExactChainToBytes,
        ExportPath,
        ExportPathToBytes
    };
    void setPath(Path path) { m_path = path; }
    FramePipeline* pipeline() const { return m_pipeline.get(); }
    ShaderProcessor* processor() const { return m_pipeline ? m_pipeline->processor() : nullptr; }
    // A processor alone, without frame objects; null when its set-up fails.
    std::unique_ptr<ShaderProcessor> createProcessor(const ClipSettings& settings, int width, int height,
                                                     int outputWidth = 0, int outputHeight = 0,
                                                     FitMethod fit = Stretch);
    const uint32_t* histogram(int channel) const { return m_histogram[channel].data(); }
    int width() const { return m_pipeline->width(); }
    int height() const { return m_pipeline->height(); }
    int outputWidth() const { return m_pipeline->outputWidth(); }
    int outputHeight() const { return m_pipeline->outputHeight(); }

    // width x 2 bytes a row, top row first.
    void uploadYUY2(const QByteArray& frame);
    // Straight into the RGB texture: width x height RGBA floats, top row first.
    void uploadRGB(const std::vector<float>& rgba);
    void convertToRGB() { m_pipeline->toRGB(); }
    // The grade into the output texture. topRowFirst uses the export's flipped projection;
    // otherwise the processor's own matrix (rows bottom first, as the preview draws).
    void grade(uint32_t colorSelection = ShaderProcessor::RGBA, bool topRowFirst = true)
    {
        m_pipeline->grade(colorSelection, topRowFirst);
    }
    // From the graded output, or (fromGraded false, output size the source size) straight from
    // the RGB texture.
    void convertToYUY2(bool fromGraded = true);
    // Everything an exported movie frame goes through; returns the packed YUY2 result.
    QByteArray processFrame(const QByteArray& frame);

    // RGBA floats of the RGB texture and the output texture, row 0 first.
    std::vector<float> readRGB() { return m_pipeline->readRGBFloats(); }
    std::vector<float> readGraded() { return m_pipeline->readGradedFloats(); }
    // The packed YUY2 output: outputWidth x 2 bytes a row.
    QByteArray readYUY2();
    // The graded output as an 8-bit picture, row 0 at the top.
    QImage gradedImage() { return m_pipeline->gradedImage(); }

private:
    OffscreenContext m_context;
    std::unique_ptr<FramePipeline> m_pipeline;
    std::vector<uint32_t> m_histogram[3];
    uint32_t* m_histogramArrays[3] = {};
    uint32_t m_colorRange = 1;
    Path m_path = ExactChain;
};

} // namespace Velora::Test
