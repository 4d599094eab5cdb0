#pragma once

#include <QOpenGLFunctions_4_0_Core>

#include <map>
#include <memory>

class QOpenGLShaderProgram;

namespace Velora {

// The processor's shader programs: the grading program, the colour converter and the blur,
// built from the shader texts compiled in as resources, with the locations of their inputs and
// uniforms and the indices of their subroutines; and the variants built from the same texts
// with switches defined: the grading program without the stages a grade leaves inert, and the
// one-way colour converters. Every variant is built on first use and kept, a failed one as
// null so that the full program stands in for it.
class ProgramCache
{
public:
    enum Program
    {
        GradingProgram,
        ConverterProgram,
        BlurProgram,
        ProgramCount
    };
    // Each program's two vertex inputs: the quad's positions and texture coordinates.
    enum VertexInput
    {
        PositionInput,
        CoordinateInput,
        VertexInputCount
    };
    // The grading program's uniforms, numbered as their layout(location = N) in vl.v.glsl and
    // vl.f.glsl (13 is the second entry of uniGrainSize, 21 to 23 the rest of uniTableLines, and
    // each matrix takes three).
    enum GradingUniform
    {
        UniMatrix = 0,
        UniFrameTextureArray = 1,
        UniGrainMapArray = 2,
        UniGrainCurveArray = 3,
        UniStockLUTArray = 4,
        UniHistogramArray = 5,
        UniExposureArray = 6,
        UniLiftGammaGainArray = 7,
        UniBallsArray = 8,
        UniGrainAmount = 9,
        UniGrainColorfulness = 10,
        UniGrainOffset = 11,
        UniGrainSize = 12,
        UniStockLUTAmount = 14,
        UniStockCurveAmount = 15,
        UniSaturation = 16,
        UniBlackAndWhite = 17,
        UniHistogramNeeded = 18,
        UniLinearTables = 19,
        UniTableLines = 20,
        UniBakedColour = 24,
        UniSourceYUV = 26,
        UniSourceRange = 29,
        UniOutputYUV = 30,
        UniOutputRange = 33,
        UniBakeStage = 34,
        UniBakeProbe = 35,
        UniBakedStock = 36,
        UniLastPixel = 37,
        UniBakedStockSpan = 38,
        UniBakedStockMap = 40,
        GradingUniformCount
    };
    enum ConverterUniform
    {
        UniCCMatrix,
        UniCCYUVMatrix,
        ConverterUniformCount
    };
    enum BlurUniform
    {
        UniBlurMatrix,
        UniVideoFrame,
        UniBlurOffset,
        UniBlurWeight,
        BlurUniformCount
    };
    // The subroutines of the three programs, in the order they are looked up.
    enum Subroutine
    {
        ToRGBA,
        ToBGRA,
        ToARGB,
        RGBToLimitedYUY2,
        LimitedYUY2ToRGB,
        RGBToFullYUY2,
        FullYUY2ToRGB,
        HorizontalBlur,
        VerticalBlur,
        SubroutineCount
    };
    // A one-way colour converter: its program, the locations of its matrix and YUV matrix, and
    // the subroutines of its two ranges.
    struct ConverterVariant
    {
        std::unique_ptr<QOpenGLShaderProgram> program;
        GLint matrix = -1;
        GLint yuvMatrix = -1;
        GLuint limited = GL_INVALID_INDEX;
        GLuint full = GL_INVALID_INDEX;
        bool tried = false;
    };

    explicit ProgramCache(QOpenGLFunctions_4_0_Core* gl);
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // Compiles and links a program from its texts; false after debug messages that name the
    // failing stage and give the program's log.
    bool build(Program program);
    // Looks its inputs and uniforms up by name and sets the samplers to their units; false
    // after naming the first one missing.
    bool resolve(Program program);
    // The count of its fragment stage's subroutine uniform locations and its subroutines'
    // indices (GL errors logged, never failing).
    void resolveSubroutines(Program program);

    QOpenGLShaderProgram* program(Program program) const { return m_programs[program].get(); }
    GLint input(Program program, VertexInput input) const { return m_inputs[program][input]; }
    GLint location(GradingUniform uniform) const { return m_locations[GradingProgram][uniform]; }
    GLint location(ConverterUniform uniform) const { return m_locations[ConverterProgram][uniform]; }
    GLint location(BlurUniform uniform) const { return m_locations[BlurProgram][uniform]; }
    GLuint subroutine(Subroutine subroutine) const { return m_subroutines[subroutine]; }
    GLint subroutineCount(Program program) const { return m_subroutineCounts[program]; }
    // Where the grading program's subroutine uniform colorSelection is.
    GLint colorSelectionLocation() const { return m_colorSelectionLocation; }
    GLint activeSubroutineLocations(QOpenGLShaderProgram* program);
    // The texture unit a sampler of the grading program reads.
    static GLint samplerUnit(GradingUniform sampler);

    // The grading program for a set of GradingState::VariantSwitch: a variant without the
    // stages the switches leave out, or the full program when there is none.
    QOpenGLShaderProgram* gradingVariant(int switches);
    // The converter of one direction, to RGB or to YUY2, which reads a third of the texels the
    // full one does; null when it cannot be built.
    ConverterVariant* converterVariant(bool toRGB);

private:
    QOpenGLShaderProgram* buildGradingVariant(int switches);
    GLuint subroutineIndex(QOpenGLShaderProgram* program, const char* name);
    void setSamplerUnits(QOpenGLShaderProgram& program, bool onlyPresent);

    QOpenGLFunctions_4_0_Core* m_gl;
    std::unique_ptr<QOpenGLShaderProgram> m_programs[ProgramCount];
    GLint m_inputs[ProgramCount][VertexInputCount];
    GLint m_locations[ProgramCount][GradingUniformCount];
    GLuint m_subroutines[SubroutineCount];
    GLint m_subroutineCounts[ProgramCount] = {};
    GLint m_colorSelectionLocation = -1;
    // By their set of switches.
    std::map<int, std::unique_ptr<QOpenGLShaderProgram>> m_gradingVariants;
    // To RGB (VL_YUY2_TO_RGB), to YUY2 (VL_RGB_TO_YUY2).
    ConverterVariant m_converterVariants[2];
};

} // namespace Velora
