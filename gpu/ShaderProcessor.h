#pragma once

#include "gpu/BlurPass.h"
#include "gpu/ColourBake.h"
#include "gpu/FitMethod.h"
#include "gpu/GLNames.h"
#include "gpu/GradingState.h"
#include "gpu/HistogramPass.h"
#include "gpu/PassQuad.h"
#include "gpu/ProgramCache.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QMatrix4x4>
#include <QObject>
#include <QOpenGLFunctions_4_0_Core>
#include <QSize>

#include <memory>
#include <string>

class QImage;
class QOpenGLContext;

namespace Velora {

class ClipSettings;
class SequenceItem;

// The GPU grading pipeline of one OpenGL context: colour conversion between packed YUY2 and
// RGB, the grade with its optional blur, and the histogram of the graded frame. The grade itself
// (values, tables, what changed) is a GradingState without GL; the programs and their variants
// are a ProgramCache; the blur and the histogram are passes of their own. The processor sets
// them up, uploads the tables that changed and binds the pass its caller draws. One thread uses
// a processor; the state's table mutex only keeps the tables whole while they are uploaded.
class ShaderProcessor : public QObject, private QOpenGLFunctions_4_0_Core
{
    Q_OBJECT

public:
    enum Mode : uint32_t
    {
        NoPass = 0,
        Grading = 1,
        LimitedYUY2ToRGB = 2,
        RGBToLimitedYUY2 = 3,
        FullYUY2ToRGB = 4,
        RGBToFullYUY2 = 5,
    };
    enum ColorSelection : uint32_t
    {
        RGBA = 0,
        ARGB = 1,
        BGRA = 2,
        AnySelection = 0xFFFFFFFFu, // the processor chooses (RGBA)
    };

    static constexpr int HistogramWidth = HistogramPass::Width;
    static constexpr int HistogramHeight = HistogramPass::Height;
    static constexpr int HistogramBins = HistogramPass::Bins;
    static constexpr int LutSize = GradingState::LutSize;

    explicit ShaderProcessor(QOpenGLContext* context);
    ~ShaderProcessor() override;

    // Builds the programs, textures and framebuffers for the item's source size and the output
    // size (0 means the source size), with the context current. histogramOut is null or three
    // arrays of HistogramBins counts (red, green, blue) owned by the caller.
    bool initialize(const SequenceItem* item, uint32_t** histogramOut, unsigned int width,
                    unsigned int height, FitMethod fit);

    // Prepares one pass; the caller then draws 6 vertices and calls release(). For the grading
    // pass the source must be bound on texture unit 0 before the call. matrix may be null.
    void render(uint32_t mode, uint32_t colorSelection, const QMatrix4x4* matrix);
    void release();
    // Places the quad of the grading pass's draw that follows render(Grading, ...) by this
    // matrix instead, leaving the histogram that render() took as it was.
    void setDrawMatrix(const QMatrix4x4& matrix);
    // The 512 x 256 RGBA picture of the last histogram pass (rows bottom first); the caller owns it.
    QImage* currentFrameImage() const;

    // The YUV matrices (ISO/IEC 23091-2 matrix codes, as AssetMetadata::colorMatrix) of the
    // source, which the conversion to RGB reads, and of the output, which the conversion to YUY2
    // writes. initialize takes both from the item's record; an export sets the output's to the
    // one its movie is tagged with.
    void setSourceMatrix(int matrix) { m_sourceMatrix = matrix; }
    void setOutputMatrix(int matrix) { m_outputMatrix = matrix; }
    int sourceMatrix() const { return m_sourceMatrix; }
    int outputMatrix() const { return m_outputMatrix; }

    bool applySettings(const ClipSettings* settings) { return m_state.applySettings(settings); }
    // sizeFactor -1.0 keeps the current grain size.
    bool loadStock(std::string stockCode, int32_t profileId, double sizeFactor)
    {
        return m_state.loadStock(stockCode, profileId, sizeFactor);
    }
    void setExposureAndTemperature(float exposure, float kelvin)
    {
        m_state.setExposureAndTemperature(exposure, kelvin);
    }
    void setStockLUTAmount(int percent) { m_state.setStockLUTAmount(percent); }
    void setStockCurveAmount(int percent) { m_state.setStockCurveAmount(percent); }
    void setGrainAmount(int percent) { m_state.setGrainAmount(percent); }
    void setSaturation(float saturation) { m_state.setSaturation(saturation); }
    void setLift(float lift) { m_state.setLift(lift); }
    void setGamma(float gamma) { m_state.setGamma(gamma); }
    void setGain(float gain) { m_state.setGain(gain); }
    // wheel 0 low, 1 mid, 2 high.
    void setColorWheel(int wheel, ColorWheelData data) { m_state.setColorWheel(wheel, data); }
    void setLevels(HistogramSliderData levels) { m_state.setLevels(levels); }
    void setBypass(bool bypass) { m_state.setBypass(bypass); }
    // Whether the colour stages go through a baked table where it is within a code of them (on
    // by default; a colour is baked when it is drawn a second time); off, every pixel runs the
    // stages themselves.
    void setBakesColour(bool bakes) { m_bake.setEnabled(bakes); }
    // A colour baked at its first drawing (an export's, which never changes during the run).
    void setBakesColourAtOnce(bool atOnce) { m_bake.setBakesAtOnce(atOnce); }
    // How the grading pass reads its frame: RGB, or (with the source's size, top row first) one
    // pixel of the packed YUY2 source a fragment, or two of them written back as packed YUY2, or
    // the packed source sampled where the quad places it, as RGB would be; limited or full range.
    // packedVariantBuilt says whether the current grade has that variant.
    enum FramePacking
    {
        RGBFrame,
        PackedFrame,
        PackedToPacked,
        SampledPacked
    };
    void setFramePacking(FramePacking packing, bool limitedRange);
    bool packedVariantBuilt();
    const ColourBake& colourBake() const { return m_bake; }
    // The grade as the passes read it, for comparing with one computed without GL.
    const GradingState& gradingState() const { return m_state; }
    void setGrainAnimated(bool animated) { m_state.setGrainAnimated(animated); }
    void setHistogramBeforeLevels(bool beforeLevels) { m_histogram.setBeforeLevels(beforeLevels); }

    bool isBypassed() const { return m_state.isBypassed(); }
    // The blur reads the neighbours of each pixel; the histogram draws the frame again.
    bool needsBlur() const { return m_state.needsBlur(); }
    bool hasHistogram() const { return m_histogram.hasOutput(); }
    float blurAmount() const { return m_state.blurAmount(); }
    QPointF grainOffset() const { return m_state.grainOffset(); }
    QSize grainMapSize() const { return m_state.grainMapSize(); }
    const GrainMap* grainMap() const { return m_state.grainMap(); }
    const GrainCurve* grainCurve() const { return m_state.grainCurve(); }

    // The grading quad's texture coordinates (six vertices of u, v) for a fit method.
    static void gradingTextureCoordinates(FitMethod fit, float sourceWidth, float sourceHeight,
                                          float outputWidth, float outputHeight, float* coordinates);

Q_SIGNALS:
    void histogramDataReady();

private:
    // What a drawing of the grade is for: the frame, or the table's entries or its probes while
    // the colour is baked.
    enum GradingDrawing
    {
        FrameDrawing,
        BakeEntries,
        BakeProbes
    };

    void initializeDefaults();
    void loadLogConverter() { m_state.loadLogConverter(); }
    void loadGrain(const std::string& stockCode, double sizeFactor, bool keepMap)
    {
        m_state.loadGrain(stockCode, sizeFactor, keepMap);
    }
    void computeLiftGammaGainTable() { m_state.computeLiftGammaGainTable(); }
    void computeColorWheelsTable() { m_state.computeColorWheelsTable(); }
    void computeSaturationMatrix() { m_state.computeSaturationMatrix(); }
    void computeLevelsTable() { m_state.computeLevelsTable(); }
    void computeBlurWeights() { m_state.computeBlurWeights(); }

    bool initializeVLShaderPrograms();
    bool initializeCCShaderPrograms() { return m_programs.build(ProgramCache::ConverterProgram); }
    bool initializeBlurShaderPrograms() { return m_programs.build(ProgramCache::BlurProgram); }
    bool resolveVLShaderLocations() { return m_programs.resolve(ProgramCache::GradingProgram); }
    bool resolveCCShaderLocations() { return m_programs.resolve(ProgramCache::ConverterProgram); }
    bool resolveBlurShaderLocations() { return m_programs.resolve(ProgramCache::BlurProgram); }
    bool initializeVLVAOandVBO(FitMethod fit);
    bool initializeCCVAOandVBO();
    bool initializeBlurVAOandVBO();
    bool initializeVLSubroutines();
    bool initializeCCSubroutines();
    bool initializeBlurSubroutines();
    void debugVLSubroutines();
    bool initializeTextures();
    bool initializeBlurTextures() { return m_blur.initializeTextures(); }
    bool initializeBlurFBO() { return m_blur.initializeFramebuffer(); }
    bool initializeHistogramTextureAndFBO() { return m_histogram.initialize(); }

    void bindColorConverter(const QMatrix4x4* matrix);
    // Uploads the tables that changed, binds the variant they and the grade need, and sets the
    // matrix, the uniforms and the bypass or normal subroutines: every drawing of the grade, the
    // bake's included (whose grain does not move).
    void bindGradingProgram(uint32_t colorSelection, const QMatrix4x4* matrix,
                            GradingDrawing drawing = FrameDrawing, int bakeStages = 0);
    GLuint* currentSubroutines();
    GLuint selectionIndex(uint32_t colorSelection) const;
    void setGradingUniforms(bool moveGrain = true);
    int packingSwitches() const;
    void setPackingUniforms();
    // Whether the baked table grades the colour stages, baked first when the bake says so.
    bool useBake(int switches);
    void bindTextures();
    void uploadLookup(GradingState::Lookup lookup);
    void blurPass() { m_blur.draw(m_programs, m_state, m_defaultMatrix); }
    void computeHistogram();

    QOpenGLContext* m_context;
    uint32_t m_sourceWidth = 0;
    uint32_t m_sourceHeight = 0;
    // The source's picture as shown, and whether the output has the source's own size.
    QSize m_displaySize;
    bool m_ownSize = true;
    int m_sourceMatrix = 1;
    int m_outputMatrix = 1;

    GradingState m_state;
    ProgramCache m_programs;
    PassQuad m_gradingQuad;
    PassQuad m_converterQuad;
    BlurPass m_blur;
    HistogramPass m_histogram;
    GLTextures m_lookupTextures;
    ColourBake m_bake;
    FramePacking m_packing = RGBFrame;
    bool m_packedLimited = true;

    // What glUniformSubroutinesuiv gets for the grading program, one entry a subroutine uniform
    // location: in bypass, and otherwise (made at the first normal pass).
    std::unique_ptr<GLuint[]> m_bypassSubroutines;
    std::unique_ptr<GLuint[]> m_normalSubroutines;

    uint32_t m_mode = NoPass;
    uint32_t m_colorSelection = RGBA;
    QMatrix4x4 m_defaultMatrix;
};

} // namespace Velora
