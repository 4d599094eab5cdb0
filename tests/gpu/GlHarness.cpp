/*
 * Runs the frame pipeline on the harness's own context so that tests can drive the stages one by
 * one or as a whole frame. A successful setUp comes first: it replaces the pipeline, and the
 * upload, convert, grade and read calls go straight to that pipeline without a null check. The
 * histogram vectors belong to the harness, and the processor gets only pointers to them.
 */
#include "tests/gpu/GlHarness.h"

#include <QRandomGenerator>

namespace Velora::Test {

QByteArray GlHarness::randomYUY2Frame(int width, int height, quint32 seed, int low, int high)
{
    QRandomGenerator random(seed);
    QByteArray frame(width * height * 2, '\0');
    // One draw per byte keeps the frame repeatable for a given seed and size. The upper bound of
    // bounded() is exclusive, so 16..235 is drawn as bounded(16, 236).
    for (char& byte : frame)
        byte = char(random.bounded(low, high + 1));
    return frame;
}

GlHarness::GlHarness() = default;

GlHarness::~GlHarness()
{
    // The pipeline's GL objects can be released only with their context current, so it goes here,
    // before the members are destroyed.
    if (isValid()) {
        m_context.makeCurrent();
        m_pipeline.reset();
    }
}

bool GlHarness::setUp(const ClipSettings& settings, int width, int height, int outputWidth, int outputHeight,
                      FitMethod fit, bool histogram, uint32_t colorRange)
{
    if (!isValid())
        return false;
    m_pipeline.reset();
    m_colorRange = colorRange;
    for (int c = 0; c < 3; ++c) {
        // Clears the counts of an earlier set-up. The pointers are taken afterwards because assign
        // may reallocate.
        m_histogram[c].assign(ShaderProcessor::HistogramBins, 0u);
        m_histogramArrays[c] = m_histogram[c].data();
    }
    m_pipeline.reset(new FramePipeline());
    std::unique_ptr<ShaderProcessor> processor =
        FramePipeline::createProcessor(m_context.context(), settings, width, height, colorRange, outputWidth,
                                       outputHeight, fit, histogram ? m_histogramArrays : nullptr);
    if (processor) {
        const bool exported = m_path == ExportPath || m_path == ExportPathToBytes;
        processor->setBakesColour(exported);
        // An output size of 0 becomes the source size here: width 1920 with outputWidth 0 gives
        // 1920.
        m_pipeline->setProcessor(std::move(processor), width, height, colorRange,
                                 outputWidth ? outputWidth : width, outputHeight ? outputHeight : height);
        m_pipeline->choosePlan(m_path == ExportPathToBytes || m_path == ExactChainToBytes
                                   ? FramePlan::SequenceOutput
                                   : FramePlan::MovieOutput,
                               exported);
        if (m_pipeline->createTextures() && m_pipeline->createFramebuffers())
            return true;
    }
    // A failed set-up leaves no pipeline, so processor() returns null.
    m_pipeline.reset();
    return false;
}

std::unique_ptr<ShaderProcessor> GlHarness::createProcessor(const ClipSettings& settings, int width,
                                                            int height, int outputWidth, int outputHeight,
                                                            FitMethod fit)
{
    // Uses the colour range of the last setUp, or 1 before any.
    return FramePipeline::createProcessor(m_context.context(), settings, width, height, m_colorRange,
                                          outputWidth, outputHeight, fit);
}

void GlHarness::uploadYUY2(const QByteArray& frame)
{
    m_pipeline->upload(reinterpret_cast<const uint8_t*>(frame.constData()), width() * 2);
}

void GlHarness::uploadRGB(const std::vector<float>& rgba)
{
    m_pipeline->uploadRGB(rgba.data());
}

void GlHarness::convertToYUY2(bool fromGraded)
{
    m_pipeline->toYUY2(fromGraded ? FramePipeline::GradedSource : FramePipeline::RGBSource);
}

QByteArray GlHarness::processFrame(const QByteArray& frame)
{
    // The result is sized by the output, while the input stride follows the source width.
    QByteArray bytes(outputWidth() * outputHeight() * 2, '\0');
    m_pipeline->processFrame(reinterpret_cast<const uint8_t*>(frame.constData()), width() * 2,
                             reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

QByteArray GlHarness::readYUY2()
{
    QByteArray bytes(outputWidth() * outputHeight() * 2, '\0');
    m_pipeline->readYUY2(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

} // namespace Velora::Test
