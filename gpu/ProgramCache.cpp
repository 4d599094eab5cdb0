/*
 * Compiles and links the three shader programs, looks up their inputs, uniforms and subroutines,
 * and makes specialised variants on demand. For a program the order is build, resolve, then
 * resolveSubroutines, since each reads what the earlier one left. Grading variants are cached by
 * their switch bits and converter variants by direction, failures included, so no variant is
 * compiled twice. A variant is accepted only if it agrees with the full program on the locations
 * and indices that callers set. All of it needs the GL context current.
 */
#include "gpu/ProgramCache.h"

#include "gpu/GradingState.h"

#include <QDebug>
#include <QFile>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Velora {

namespace {

// A program's texts, the names of its two vertex inputs, and whether they are bound to
// locations 0 and 1 before linking (where the grading variants find them too).
struct ProgramText
{
    const char* name;
    const char* vertexFile;
    const char* fragmentFile;
    const char* inputs[ProgramCache::VertexInputCount];
    bool bindInputs;
};
// Indexed by ProgramCache::Program, as is RequiredUniforms, so the rows of both tables must stay
// in the enum's order.
const ProgramText Programs[ProgramCache::ProgramCount] = {
    {"VL", ":/vl.v.glsl", ":/vl.f.glsl", {"inVertexPos", "inTextCoordinate"}, true},
    {"CC",
     ":/colorConverter.v.glsl",
     ":/colorConverter.f.glsl",
     {"inCCVertexPos", "inCCTextCoordinate"},
     false},
    {"Blur", ":/blur.v.glsl", ":/blur.f.glsl", {"inVertexPos", "inTextCoordinate"}, false},
};

// The uniforms each program must have, in the order they are looked up, by their index in its
// row of locations.
struct UniformName
{
    const char* name;
    int index;
};
const std::initializer_list<UniformName> GradingUniforms = {
    {"uniMatrix", ProgramCache::UniMatrix},
    {"uniFrameTextureArray", ProgramCache::UniFrameTextureArray},
    {"uniExposureArray", ProgramCache::UniExposureArray},
    {"uniLiftGammaGainArray", ProgramCache::UniLiftGammaGainArray},
    {"uniBallsArray", ProgramCache::UniBallsArray},
    {"uniGrainMapArray", ProgramCache::UniGrainMapArray},
    {"uniGrainCurveArray", ProgramCache::UniGrainCurveArray},
    {"uniStockLUTArray", ProgramCache::UniStockLUTArray},
    {"uniGrainAmount", ProgramCache::UniGrainAmount},
    {"uniGrainColorfulness", ProgramCache::UniGrainColorfulness},
    {"uniGrainOffset", ProgramCache::UniGrainOffset},
    {"uniGrainSize", ProgramCache::UniGrainSize},
    {"uniStockLUTAmount", ProgramCache::UniStockLUTAmount},
    {"uniStockCurveAmount", ProgramCache::UniStockCurveAmount},
    {"uniSaturation", ProgramCache::UniSaturation},
    {"uniBlackAndWhite", ProgramCache::UniBlackAndWhite},
    {"uniHistogramArray", ProgramCache::UniHistogramArray},
    {"uniHistogramNeeded", ProgramCache::UniHistogramNeeded}};
// Not required: a driver may drop the line uniforms where no table is ever a line.
const std::initializer_list<UniformName> OptionalGradingUniforms = {
    {"uniLinearTables", ProgramCache::UniLinearTables}, {"uniTableLines", ProgramCache::UniTableLines}};
// Read only by variants (the baked table, packed YUY2 in and out, the bake): at their layout
// locations, which the full program leaves inactive.
const std::initializer_list<UniformName> VariantGradingUniforms = {
    {"uniBakedColour", ProgramCache::UniBakedColour},
    {"uniSourceYUV", ProgramCache::UniSourceYUV},
    {"uniSourceRange", ProgramCache::UniSourceRange},
    {"uniOutputYUV", ProgramCache::UniOutputYUV},
    {"uniOutputRange", ProgramCache::UniOutputRange},
    {"uniBakeStage", ProgramCache::UniBakeStage},
    {"uniBakeProbe", ProgramCache::UniBakeProbe},
    {"uniBakedStock", ProgramCache::UniBakedStock},
    {"uniLastPixel", ProgramCache::UniLastPixel},
    {"uniBakedStockSpan", ProgramCache::UniBakedStockSpan},
    {"uniBakedStockMap", ProgramCache::UniBakedStockMap}};

// Every uniform of a grading program that it has is where its layout(location = N) puts it, the
// number of its enum: the variants, which share the full program's locations, are set by them.
// False after naming the first one elsewhere.
bool atTheirLocations(QOpenGLShaderProgram& program, const char* name)
{
    for (const std::initializer_list<UniformName>* uniforms :
         {&GradingUniforms, &OptionalGradingUniforms, &VariantGradingUniforms}) {
        for (const UniformName& uniform : *uniforms) {
            const int location = program.uniformLocation(uniform.name);
            // A location of -1 means the linker dropped the uniform as unused, which is allowed
            // here: a variant that skips the grain, say, may lack the grain uniforms. Only a
            // uniform that is present at another number fails.
            if (location != -1 && location != uniform.index) {
                qDebug().noquote() << "ShaderProcessor:"
                                   << QStringLiteral("\"%1\" of %2 is at location %3, not %4")
                                          .arg(uniform.name, name)
                                          .arg(location)
                                          .arg(uniform.index);
                return false;
            }
        }
    }
    return true;
}
const std::initializer_list<UniformName> ConverterUniforms = {
    {"uniCCMatrix", ProgramCache::UniCCMatrix}, {"uniCCYUVMatrix", ProgramCache::UniCCYUVMatrix}};
const std::initializer_list<UniformName> BlurUniforms = {{"uniMatrix", ProgramCache::UniBlurMatrix},
                                                         {"uniVideoFrame", ProgramCache::UniVideoFrame},
                                                         {"uniBlurOffset", ProgramCache::UniBlurOffset},
                                                         {"uniBlurWeight", ProgramCache::UniBlurWeight}};
const std::initializer_list<UniformName>* const RequiredUniforms[ProgramCache::ProgramCount] = {
    &GradingUniforms, &ConverterUniforms, &BlurUniforms};

// A fragment shader function chosen at run time, and the program that contains it. The row number
// in the table below is the ProgramCache::Subroutine value, which converterVariant relies on when
// it looks up a name.
struct SubroutineName
{
    ProgramCache::Program program;
    const char* name;
};
const SubroutineName Subroutines[ProgramCache::SubroutineCount] = {
    {ProgramCache::GradingProgram, "toRGBA"},
    {ProgramCache::GradingProgram, "toBGRA"},
    {ProgramCache::GradingProgram, "toARGB"},
    {ProgramCache::ConverterProgram, "convertComputerRGBToLimitedYUY2"},
    {ProgramCache::ConverterProgram, "convertLimitedYUY2toComputerRGB"},
    {ProgramCache::ConverterProgram, "convertComputerRGBToFullYUY2"},
    {ProgramCache::ConverterProgram, "convertFullYUY2toComputerRGB"},
    {ProgramCache::BlurProgram, "horizontalBlur"},
    {ProgramCache::BlurProgram, "verticalBlur"},
};

// Where the grading program's samplers read: the frame on unit 0, each lookup on its own.
struct SamplerUnit
{
    ProgramCache::GradingUniform sampler;
    const char* name;
    GLint unit;
};
const SamplerUnit SamplerUnits[] = {{ProgramCache::UniFrameTextureArray, "uniFrameTextureArray", 0},
                                    {ProgramCache::UniGrainMapArray, "uniGrainMapArray", 1},
                                    {ProgramCache::UniGrainCurveArray, "uniGrainCurveArray", 2},
                                    {ProgramCache::UniStockLUTArray, "uniStockLUTArray", 3},
                                    {ProgramCache::UniHistogramArray, "uniHistogramArray", 4},
                                    {ProgramCache::UniExposureArray, "uniExposureArray", 5},
                                    {ProgramCache::UniLiftGammaGainArray, "uniLiftGammaGainArray", 6},
                                    {ProgramCache::UniBakedColour, "uniBakedColour", 7},
                                    {ProgramCache::UniBallsArray, "uniBallsArray", 8},
                                    {ProgramCache::UniBakedStock, "uniBakedStock", 9}};

// The grading program's defines for the bits of GradingState::VariantSwitch.
const char* const VariantDefines[] = {"VL_SKIP_STOCK",    "VL_SKIP_STOCK_CURVE",
                                      "VL_SKIP_GRAIN",    "VL_SKIP_BLACK_AND_WHITE",
                                      "VL_LINE_EXPOSURE", "VL_LINE_LIFT_GAMMA_GAIN",
                                      "VL_LINE_WHEELS",   "VL_LINE_LEVELS",
                                      "VL_BAKED",         "VL_FROM_YUY2",
                                      "VL_TO_YUY2",       "VL_BAKE",
                                      "VL_SAMPLED_YUY2",  "VL_BAKED_EXPOSURE",
                                      "VL_BAKED_STOCK"};
// The position of a define is the bit it stands for. The 15 names take bits 0 to 14, so BakedStock
// has to be 1 << 14, or 16384; a switch added without its define, or the reverse, stops the build
// if it moves either side.
static_assert(GradingState::BakedStock == 1 << (sizeof(VariantDefines) / sizeof(VariantDefines[0]) - 1),
              "one define a switch");

// The source with #define lines for the names after its first line (the version and
// extension lines must come first); empty when it cannot be read.
QByteArray sourceWithDefines(const QString& file, const QList<QByteArray>& names)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = source.readAll();
    QByteArray defines;
    for (const QByteArray& name : names)
        defines += "#define " + name + "\n";
    // Finds where the defines can go. In "#version 400\n#extension ..." the search hits index 12,
    // so the next newline looked for is the one ending the extension line. Without an extension
    // line the result is -1 and the first newline, after the version line, is taken. The final + 1
    // steps past the newline to the start of the following line.
    const int afterVersion = text.indexOf("\n#extension");
    const int at = text.indexOf('\n', afterVersion < 0 ? 0 : afterVersion + 1) + 1;
    text.insert(at, defines);
    return text;
}

// The source with the switches defined, and VL_VARIANT: a variant is built for the tables its
// switches name as lines, and chosen again when that changes.
QByteArray variantSource(const QString& file, int switches)
{
    QList<QByteArray> names{"VL_VARIANT"};
    for (int bit = 0; bit < int(sizeof(VariantDefines) / sizeof(VariantDefines[0])); ++bit) {
        // Switches of 5 have bits 0 and 2 set and so define VL_SKIP_STOCK and VL_SKIP_GRAIN. The
        // bits are walked in ascending order, so equal switches give equal source text.
        if (switches & (1 << bit))
            names << VariantDefines[bit];
    }
    return sourceWithDefines(file, names);
}

// A variant program: the vertex file and a fragment source, its vertex inputs at the locations
// given (where the full program's vertex array feeds them); null, after a warning that names
// it, when it does not compile or link.
std::unique_ptr<QOpenGLShaderProgram> linkVariant(const char* name, const QString& vertexFile,
                                                  const QByteArray& fragment,
                                                  std::initializer_list<std::pair<const char*, GLint>> inputs)
{
    std::unique_ptr<QOpenGLShaderProgram> program(new QOpenGLShaderProgram());
    // The empty fragment is the sign from sourceWithDefines that the file could not be read. It is
    // tested before compiling, so an unreadable file is reported as a failure to compile.
    if (!program->create() || !program->addShaderFromSourceFile(QOpenGLShader::Vertex, vertexFile) ||
        fragment.isEmpty() || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        qWarning().noquote() << "ShaderProcessor:" << name << "does not compile:" << program->log();
        return nullptr;
    }
    // Attribute bindings take effect only at the next link, so they must be made before it.
    for (const auto& input : inputs)
        program->bindAttributeLocation(input.first, GLuint(input.second));
    if (!program->link()) {
        qWarning().noquote() << "ShaderProcessor:" << name << "does not link:" << program->log();
        return nullptr;
    }
    return program;
}

} // namespace

ProgramCache::ProgramCache(QOpenGLFunctions_4_0_Core* gl) : m_gl(gl)
{
    // Everything starts as not found: -1 is what GL returns for a missing attribute or uniform,
    // and GL_INVALID_INDEX for a missing subroutine. Zero would not do, as it is a valid location
    // and index.
    for (auto& inputs : m_inputs)
        std::fill(std::begin(inputs), std::end(inputs), -1);
    for (auto& locations : m_locations)
        std::fill(std::begin(locations), std::end(locations), -1);
    std::fill(std::begin(m_subroutines), std::end(m_subroutines), GL_INVALID_INDEX);
}

ProgramCache::~ProgramCache() = default;

// Creates, compiles and links one program from its row in Programs. The new object replaces the
// previous one in its slot before anything is compiled, so after a failure the slot holds an
// unusable program and the returned value has to be heeded.
bool ProgramCache::build(Program which)
{
    const ProgramText& text = Programs[which];
    m_programs[which].reset(new QOpenGLShaderProgram());
    QOpenGLShaderProgram* program = m_programs[which].get();
    if (!program->create()) {
        qDebug().noquote() << "ShaderProcessor:"
                           << QStringLiteral("Could not instantiate %1 shaders program").arg(text.name);
        return false;
    }
    const std::pair<QOpenGLShader::ShaderType, const char*> stages[] = {
        {QOpenGLShader::Vertex, text.vertexFile}, {QOpenGLShader::Fragment, text.fragmentFile}};
    for (const auto& stage : stages) {
        if (!program->addShaderFromSourceFile(stage.first, QString::fromLatin1(stage.second))) {
            const char* kind = stage.first == QOpenGLShader::Vertex ? "vertex" : "fragment";
            qDebug().noquote() << "ShaderProcessor:"
                               << QStringLiteral("Error when compiling %1 %2 shader:").arg(text.name, kind);
            qDebug().noquote() << program->log();
            return false;
        }
    }
    // Programs without this flag get whatever locations the linker picks; resolve asks for them
    // afterwards, so callers must use the stored inputs instead of assuming 0 and 1.
    if (text.bindInputs) {
        program->bindAttributeLocation(text.inputs[PositionInput], 0);
        program->bindAttributeLocation(text.inputs[CoordinateInput], 1);
    }
    if (!program->link()) {
        qDebug().noquote() << "ShaderProcessor:"
                           << QStringLiteral("Error when linking %1 shader:").arg(text.name);
        qDebug().noquote() << program->log();
        return false;
    }
    return true;
}

// Fills the program's rows of input and uniform locations and sets its fixed sampler units. It
// stops at the first missing name, so after false the rows may be only partly filled.
bool ProgramCache::resolve(Program which)
{
    QOpenGLShaderProgram* program = m_programs[which].get();
    const auto missing = [](const char* name) {
        qDebug().noquote() << "ShaderProcessor:"
                           << QStringLiteral("unable to resolve \"%1\" shader location").arg(name);
        return false;
    };
    for (int input = 0; input < VertexInputCount; ++input) {
        m_inputs[which][input] = program->attributeLocation(Programs[which].inputs[input]);
        if (m_inputs[which][input] == -1)
            return missing(Programs[which].inputs[input]);
    }
    for (const UniformName& uniform : *RequiredUniforms[which]) {
        m_locations[which][uniform.index] = program->uniformLocation(uniform.name);
        if (m_locations[which][uniform.index] == -1)
            return missing(uniform.name);
    }
    if (which == GradingProgram) {
        if (!atTheirLocations(*program, "the grading program"))
            return false;
        for (const UniformName& uniform : OptionalGradingUniforms)
            m_locations[which][uniform.index] = program->uniformLocation(uniform.name);
        // The enum's number is stored without asking the program, which would answer -1 for a
        // uniform it leaves inactive. The variants that do have these uniforms are checked by
        // atTheirLocations to have them at exactly these numbers.
        for (const UniformName& uniform : VariantGradingUniforms)
            m_locations[which][uniform.index] = uniform.index;
        // setUniformValue acts on the bound program, so the program is bound around it. The
        // location rows must be filled by now, because setSamplerUnits reads them.
        program->bind();
        setSamplerUnits(*program, false);
        program->release();
    } else if (which == BlurProgram) {
        program->bind();
        program->setUniformValue(location(UniVideoFrame), 0);
        program->release();
    }
    return true;
}

// Looks the unit up in the same table that setSamplerUnits writes to the programs, so a texture
// bound by this answer is the one the shader reads. A sampler that is not in the table gives -1.
GLint ProgramCache::samplerUnit(GradingUniform sampler)
{
    for (const SamplerUnit& unit : SamplerUnits) {
        if (unit.sampler == sampler)
            return unit.unit;
    }
    return -1;
}

void ProgramCache::setSamplerUnits(QOpenGLShaderProgram& program, bool onlyPresent)
{
    // The samplers left in a variant read their units; the others are not there to set.
    for (const SamplerUnit& unit : SamplerUnits) {
        const bool variantOnly = unit.sampler == UniBakedColour || unit.sampler == UniBakedStock;
        // For the full program (onlyPresent false) every sampler is set except the two that belong
        // to variants, which are set only if found. For a variant each one is looked up first,
        // except the frame's, which is set in either case.
        if ((!onlyPresent && !variantOnly) || unit.sampler == UniFrameTextureArray ||
            program.uniformLocation(unit.name) >= 0)
            program.setUniformValue(location(unit.sampler), unit.unit);
    }
}

// GL requires the whole set of a stage's subroutine uniforms to be given in one call, with exactly
// this many indices, so the number is kept for each program and compared for the converter
// variants.
GLint ProgramCache::activeSubroutineLocations(QOpenGLShaderProgram* program)
{
    GLint count = 0;
    m_gl->glGetProgramStageiv(program->programId(), GL_FRAGMENT_SHADER,
                              GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &count);
    return count;
}

GLuint ProgramCache::subroutineIndex(QOpenGLShaderProgram* program, const char* name)
{
    const GLuint index = m_gl->glGetSubroutineIndex(program->programId(), GL_FRAGMENT_SHADER, name);
    // glGetError hands out one recorded error at a time, so the loop runs until none is left. It
    // also reports errors from earlier calls that nobody had fetched, not just those of the lookup
    // above.
    for (GLenum error = m_gl->glGetError(); error != GL_NO_ERROR; error = m_gl->glGetError())
        qDebug() << "OpenGL error: " << error;
    return index;
}

// Stores the subroutine count and indices of one linked program. Table rows that belong to other
// programs are passed over, so calling it for one leaves the others' indices as they were.
void ProgramCache::resolveSubroutines(Program which)
{
    QOpenGLShaderProgram* program = m_programs[which].get();
    m_subroutineCounts[which] = activeSubroutineLocations(program);
    for (int subroutine = 0; subroutine < SubroutineCount; ++subroutine) {
        if (Subroutines[subroutine].program == which)
            m_subroutines[subroutine] = subroutineIndex(program, Subroutines[subroutine].name);
    }
    if (which == GradingProgram)
        m_colorSelectionLocation =
            m_gl->glGetSubroutineUniformLocation(program->programId(), GL_FRAGMENT_SHADER, "colorSelection");
}

// Returns the program to grade with for these switches: the full one for 0, otherwise the cached
// or newly built variant. The caller gets the full program when the variant is unusable. The cache
// keeps ownership of what is returned.
QOpenGLShaderProgram* ProgramCache::gradingVariant(int switches)
{
    QOpenGLShaderProgram* program = m_programs[GradingProgram].get();
    if (switches == 0)
        return program;
    const auto found = m_gradingVariants.find(switches);
    // A variant that failed is remembered as null: the full program grades instead.
    QOpenGLShaderProgram* variant =
        found != m_gradingVariants.end() ? found->second.get() : buildGradingVariant(switches);
    // Only failures are stored here, since buildGradingVariant enters its successes itself. The
    // null entry is found at the next call with the same switches, which then neither compiles nor
    // warns again.
    if (found == m_gradingVariants.end() && !variant)
        m_gradingVariants[switches] = nullptr;
    return variant ? variant : program;
}

// Builds and checks one variant, and enters it in the cache only after the checks pass. It
// compares with m_subroutines, so resolveSubroutines must have run for the grading program before.
QOpenGLShaderProgram* ProgramCache::buildGradingVariant(int switches)
{
    const ProgramText& text = Programs[GradingProgram];
    std::unique_ptr<QOpenGLShaderProgram> program =
        linkVariant("a variant of the grading program", QString::fromLatin1(text.vertexFile),
                    variantSource(QString::fromLatin1(text.fragmentFile), switches),
                    {{text.inputs[PositionInput], 0}, {text.inputs[CoordinateInput], 1}});
    if (!program)
        return nullptr;
    // The variant must read its subroutine and its uniforms as the full program does, or it is
    // not used.
    if (m_gl->glGetSubroutineIndex(program->programId(), GL_FRAGMENT_SHADER, "toBGRA") !=
        m_subroutines[ToBGRA]) {
        qWarning() << "ShaderProcessor: a variant of the grading program reads its subroutine elsewhere";
        return nullptr;
    }
    if (!atTheirLocations(*program, "a variant of the grading program"))
        return nullptr;
    program->bind();
    setSamplerUnits(*program, true);
    program->release();
    // The plain pointer is taken before the move, which leaves program null. It stays valid
    // because the map takes over the same object.
    QOpenGLShaderProgram* built = program.get();
    m_gradingVariants[switches] = std::move(program);
    return built;
}

// Returns the converter for one direction, built at the first request, or null when it cannot be
// used. The inputs and the subroutine count it is matched against are those of the full converter,
// so that program must have been resolved first, subroutines included.
ProgramCache::ConverterVariant* ProgramCache::converterVariant(bool toRGB)
{
    ConverterVariant& variant = m_converterVariants[toRGB ? 0 : 1];
    if (variant.tried)
        return variant.program ? &variant : nullptr;
    // Set before any step that can fail, so that an early return below is remembered: later calls
    // see tried without a program and return null at once.
    variant.tried = true;
    const ProgramText& text = Programs[ConverterProgram];
    std::unique_ptr<QOpenGLShaderProgram> program =
        linkVariant("a one-way colour converter", QString::fromLatin1(text.vertexFile),
                    sourceWithDefines(QString::fromLatin1(text.fragmentFile),
                                      {toRGB ? "VL_YUY2_TO_RGB" : "VL_RGB_TO_YUY2"}),
                    {{text.inputs[PositionInput], input(ConverterProgram, PositionInput)},
                     {text.inputs[CoordinateInput], input(ConverterProgram, CoordinateInput)}});
    if (!program)
        return nullptr;
    variant.matrix = program->uniformLocation("uniCCMatrix");
    variant.yuvMatrix = program->uniformLocation("uniCCYUVMatrix");
    const GLuint id = program->programId();
    const Subroutine limited = toRGB ? LimitedYUY2ToRGB : RGBToLimitedYUY2;
    const Subroutine full = toRGB ? FullYUY2ToRGB : RGBToFullYUY2;
    variant.limited = m_gl->glGetSubroutineIndex(id, GL_FRAGMENT_SHADER, Subroutines[limited].name);
    variant.full = m_gl->glGetSubroutineIndex(id, GL_FRAGMENT_SHADER, Subroutines[full].name);
    // A uniform the linker dropped shows as a negative location and an absent subroutine as
    // GL_INVALID_INDEX. The number of subroutine locations must also equal the full converter's,
    // since a call that sets them has to pass exactly that many.
    if (variant.matrix < 0 || variant.yuvMatrix < 0 || variant.limited == GL_INVALID_INDEX ||
        variant.full == GL_INVALID_INDEX ||
        activeSubroutineLocations(program.get()) != m_subroutineCounts[ConverterProgram]) {
        qWarning() << "ShaderProcessor: a one-way colour converter lacks the full one's inputs";
        return nullptr;
    }
    // Assigned last, after the checks: a program in the slot is what marks the variant as usable,
    // while locations stored by a rejected one are never handed out.
    variant.program = std::move(program);
    return &variant;
}

} // namespace Velora
