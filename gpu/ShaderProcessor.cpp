/*
 * Grades video frames with OpenGL and converts them between RGB and YUY2. Set-up builds the
 * programs, quads and lookup textures in a fixed order, and nothing may be drawn before it
 * succeeds. A render then runs the off-screen blur and histogram passes it needs, binds a program,
 * quad, textures and uniforms, and leaves the last draw call and the release to the caller. The
 * grading state holds the tables and amounts: changed tables are uploaded at the next binding, and
 * only then is the program variant chosen, with a baked colour table standing in for stages where
 * it can. The mode, frame packing and colour selection are kept between calls, so later calls act
 * on what the last render set.
 */
#include "gpu/ShaderProcessor.h"

#include "film/FilmStock.h"
#include "film/GrainCurve.h"
#include "film/GrainMap.h"
#include "gpu/BoundTarget.h"
#include "libav/ColourDescription.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QDebug>
#include <QGenericMatrix>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QVector3D>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The shaders are a resource of this static library: referencing them keeps them linked in.
static void initShaderResources()
{
    // Q_INIT_RESOURCE declares a function and so cannot be expanded inside a namespace, which is
    // why this wrapper stands outside Velora.
    Q_INIT_RESOURCE(shaders);
}

namespace Velora {

namespace {

// Two triangles over the whole texture, as u, v pairs. Vertex by vertex, v is the opposite of what
// gradingTextureCoordinates gives without a crop: the first vertex is (0, 0) here and (0, 1)
// there.
const float ConverterCoordinates[12] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0};

constexpr float GrainColorfulness = 0.6f;

// Where each lookup table is bound and how it is stored. With an unused alpha, and the
// single-channel tables as red only: software GL samples 16-byte and 4-byte texels faster than
// 12-byte ones, and the shader reads the same values.
struct LookupTexture
{
    GLenum target;
    GLint internalFormat;
    ProgramCache::GradingUniform sampler;
};
// Indexed by GradingState::Lookup, so the rows must stay in that enum's order. A row's channel
// count must also agree with the pixel format uploadLookup passes for it: red for the R32F rows,
// RGB for the others, whose alpha GL fills with 1.
const LookupTexture LookupTextures[GradingState::LookupCount] = {
    {GL_TEXTURE_RECTANGLE, GL_RGBA16F, ProgramCache::UniGrainMapArray},
    {GL_TEXTURE_1D, GL_RGBA32F, ProgramCache::UniGrainCurveArray},
    {GL_TEXTURE_3D, GL_RGBA32F, ProgramCache::UniStockLUTArray},
    {GL_TEXTURE_1D, GL_R32F, ProgramCache::UniHistogramArray},
    {GL_TEXTURE_1D, GL_R32F, ProgramCache::UniExposureArray},
    {GL_TEXTURE_1D, GL_R32F, ProgramCache::UniLiftGammaGainArray},
    {GL_TEXTURE_1D, GL_RGBA32F, ProgramCache::UniBallsArray},
};

// The grading program reads the grain at whole texel coordinates, the corners of four texels,
// where linear sampling is the mean of the texel and those before it in each direction (the
// edge's again at the edge): the map is uploaded as those means, in half floats (within an
// eighth of a code at twice the grain), one texel a pixel fetched without filtering.
std::vector<float> grainCornerMeans(const float* map, int width, int height)
{
    // The sizes are widened before they are multiplied, so that a large map does not overflow an
    // int. A single row with the values 2, 4, 8 in one channel becomes 2, 3, 6: the first texel is
    // averaged with itself, then (2 + 4) / 2 and (4 + 8) / 2.
    std::vector<float> means(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const float* row = map + size_t(y) * size_t(width) * 3;
        // The first row is its own upper neighbour, so no read goes before the start of the map.
        const float* above = map + size_t(std::max(y - 1, 0)) * size_t(width) * 3;
        float* out = means.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            // Already a float offset, times three, while x still counts texels; hence x * 3 but
            // plain before in the sums below.
            const int before = std::max(x - 1, 0) * 3;
            for (int c = 0; c < 3; ++c) {
                const float upper = 0.5f * above[before + c] + 0.5f * above[x * 3 + c];
                const float lower = 0.5f * row[before + c] + 0.5f * row[x * 3 + c];
                out[x * 3 + c] = 0.5f * upper + 0.5f * lower;
            }
        }
    }
    return means;
}

// Takes the unit from the sampler's own assignment, so the texture is bound where the shader reads
// it.
GLenum lookupUnit(int lookup)
{
    return GLenum(GL_TEXTURE0 + ProgramCache::samplerUnit(LookupTextures[lookup].sampler));
}

// The colour converter's YUV matrix for a matrix code: from Y (0..1), Cb and Cr (-0.5..0.5) to
// RGB, or (toRGB false) from RGB to Y, Cb and Cr.
QMatrix3x3 yuvMatrix(int matrix, bool toRGB)
{
    // Both directions come from the two luma weights. With kr 0.299 and kb 0.114, kg is 0.587, red
    // takes 2 * (1 - 0.299) = 1.402 of Cr, blue 2 * (1 - 0.114) = 1.772 of Cb, and green loses 2 *
    // 0.114 * 0.886 / 0.587 = 0.344 of Cb.
    double kr = 0.0, kb = 0.0;
    ColourDescription::lumaWeights(matrix, &kr, &kb);
    const double kg = 1.0 - kr - kb;
    const double rgb[9] = {1.0,
                           0.0,
                           2.0 * (1.0 - kr),
                           1.0,
                           -2.0 * kb * (1.0 - kb) / kg,
                           -2.0 * kr * (1.0 - kr) / kg,
                           1.0,
                           2.0 * (1.0 - kb),
                           0.0};
    // The inverse of the matrix above. The first row sums to 1 and the two chroma rows to 0, so a
    // grey keeps its level as Y and has no Cb or Cr; pure blue reaches Cb 0.5 and pure red Cr 0.5.
    const double yuv[9] = {kr,
                           kg,
                           kb,
                           -kr / (2.0 * (1.0 - kb)),
                           -kg / (2.0 * (1.0 - kb)),
                           0.5,
                           0.5,
                           -kg / (2.0 * (1.0 - kr)),
                           -kb / (2.0 * (1.0 - kr))};
    float values[9];
    // The two arrays have the same type, so the conditional yields the array itself and not a
    // pointer, and std::begin and std::end see its nine elements.
    std::transform(std::begin(toRGB ? rgb : yuv), std::end(toRGB ? rgb : yuv), values,
                   [](double value) { return float(value); });
    // The constructor reads the values row by row but QMatrix3x3 stores them by column, so
    // constData() goes to glUniformMatrix3fv without transposing.
    return QMatrix3x3(values);
}

} // namespace

// Makes no GL call of its own: the program cache is given this object as its GL functions, and
// those are resolved only in initialize().
ShaderProcessor::ShaderProcessor(QOpenGLContext* context)
    : QObject(nullptr), m_context(context), m_programs(this), m_blur(this), m_histogram(this),
      m_lookupTextures(GradingState::LookupCount), m_bake(this)
{
    initShaderResources();
    initializeDefaults();
}

void ShaderProcessor::initializeDefaults()
{
    // The matrix used when a caller passes none. These bounds leave x and y as they are and only
    // turn z round, so quad positions from -1 to 1 fill the viewport.
    m_defaultMatrix.setToIdentity();
    m_defaultMatrix.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
}

// glFinish waits until the GPU has done the queued commands before the members are destroyed. It
// is called only when initialize() got as far as resolving the GL functions, since there is no
// function to call before that.
ShaderProcessor::~ShaderProcessor()
{
    // The parts delete their GL objects after this, the context still current.
    if (isInitialized())
        glFinish();
    m_context = nullptr;
}

// ---- Set-up

bool ShaderProcessor::initialize(const SequenceItem* item, uint32_t** histogramOut, unsigned int width,
                                 unsigned int height, FitMethod fit)
{
    // A null item and an item without an asset end the same way, before any state is changed. Past
    // this check the item is known not to be null, which applySettings below relies on.
    const AssetMetadata* asset = item ? item->getAsset() : nullptr;
    if (!asset) {
        qDebug() << "ShaderProcessor:"
                 << "No clip to initialize for";
        return false;
    }
    m_sourceWidth = uint32_t(std::max(0, asset->width));
    m_sourceHeight = uint32_t(std::max(0, asset->height));
    // Width and height fall back to the source's one by one: 0 by 720 for a 1920 by 1080 clip
    // gives 1920 by 720.
    m_state.setOutputSize(width ? width : m_sourceWidth, height ? height : m_sourceHeight);
    m_displaySize = asset->displaySize();
    m_ownSize = asset->isOwnSize(QSize(int(m_state.outputWidth()), int(m_state.outputHeight())));
    m_blur.setSourceSize(m_sourceWidth, m_sourceHeight);
    // Both directions start with the clip's own matrix: the source matrix serves conversions to
    // RGB, the output matrix those to YUY2.
    m_sourceMatrix = m_outputMatrix =
        ColourDescription::of(int(asset->colorMatrix), 0, 0, int(m_sourceHeight)).matrix;

    if (!initializeOpenGLFunctions()) {
        qDebug() << "ShaderProcessor:"
                 << "Could not initialize shader openGL functions helper";
        return false;
    }
    // The order matters: programs are built before their locations are looked up, and the quads
    // take their vertex inputs from those locations. The first step that fails ends the set-up
    // with its message, leaving the earlier steps done.
    const std::pair<std::function<bool()>, const char*> steps[] = {
        {[this] { return initializeVLShaderPrograms(); }, "Failed to initialize VL shaders program"},
        {[this] { return initializeCCShaderPrograms(); }, "Failed to initialize CC shaders program"},
        {[this] { return initializeBlurShaderPrograms(); }, "Failed to initialize Blur shaders program"},
        {[this] { return resolveVLShaderLocations(); }, "Failed to resolve VL shader variables location"},
        {[this] { return resolveCCShaderLocations(); }, "Failed to resolve CC shader variables location"},
        {[this] { return resolveBlurShaderLocations(); }, "Failed to resolve Blur shader variables location"},
        {[this, fit] { return initializeVLVAOandVBO(fit); }, "Failed to initialize VL VAO and VBOs"},
        {[this] { return initializeCCVAOandVBO(); }, "Failed to initialize CC VAO and VBOs"},
        {[this] { return initializeBlurVAOandVBO(); }, "Failed to initialize Blur VAO and VBOs"},
        {[this] { return initializeVLSubroutines(); }, "Failed to initialize VL shader Subroutine"},
        {[this] { return initializeCCSubroutines(); }, "Failed to initialize CC shader Subroutine"},
        {[this] { return initializeBlurSubroutines(); }, "Failed to initialize Blur shader Subroutine"},
        {[this] { return initializeTextures(); }, "Failed to initialize shader textures"},
        {[this] { return initializeBlurTextures(); }, "Failed to initialize Blur textures"},
        {[this] { return initializeBlurFBO(); }, "Failed to initialize Blur FBO"},
        {[this] { return initializeHistogramTextureAndFBO(); }, "Failed to initialize histogram FBO"},
    };
    for (const auto& step : steps) {
        if (!step.first()) {
            qDebug() << "ShaderProcessor:" << step.second;
            return false;
        }
    }
    applySettings(item->getSettings());
    m_histogram.setOutput(histogramOut);
    // glGetError returns one recorded error a call, so it is asked until none is left. The errors
    // are logged and do not make the set-up fail.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        qWarning() << "Error during initialisation:" << error;
    return true;
}

bool ShaderProcessor::initializeVLShaderPrograms()
{
    if (!m_programs.build(ProgramCache::GradingProgram))
        return false;
    QOpenGLShaderProgram* program = m_programs.program(ProgramCache::GradingProgram);
    qDebug() << "glGetAttribLocation inVertexPos:" << program->attributeLocation("inVertexPos");
    qDebug() << "glGetAttribLocation inTextCoordinate:" << program->attributeLocation("inTextCoordinate");
    qDebug() << "ShaderProcessor:"
             << "Main Shader compile and link successfully.";
    return true;
}

void ShaderProcessor::gradingTextureCoordinates(FitMethod fit, float sourceWidth, float sourceHeight,
                                                float outputWidth, float outputHeight, float* c)
{
    // How much is cut from each side, as a fraction of the fitted picture; zero for the other
    // fits, which stretch the whole picture over the output. A 1920 by 1080 source fitted by
    // height to 1080 by 1080 is 1920 wide, so u is 420 / 1920 = 0.21875 and the middle 0.5625 of
    // its width is shown. Fitted by width it is 607.5 high, v is about -0.389, and the coordinates
    // run past the picture's edges.
    float u = 0.0f, v = 0.0f;
    if (fit == FitWidth || fit == FitHeight) {
        const float aspect = sourceWidth / sourceHeight;
        const float fittedWidth = fit == FitWidth ? outputWidth : aspect * outputHeight;
        const float fittedHeight = fit == FitWidth ? outputWidth / aspect : outputHeight;
        u = ((fittedWidth - outputWidth) * 0.5f / outputWidth) * (outputWidth / fittedWidth);
        v = ((fittedHeight - outputHeight) * 0.5f / outputHeight) * (outputHeight / fittedHeight);
    }
    const float coordinates[12] = {u, 1 - v, u, v, 1 - u, v, u, 1 - v, 1 - u, v, 1 - u, 1 - v};
    std::copy(std::begin(coordinates), std::end(coordinates), c);
}

bool ShaderProcessor::initializeVLVAOandVBO(FitMethod fit)
{
    // The stored pixels fill an output of their own size; any other size has square pixels and
    // takes the picture at its display aspect.
    const QSize output(int(m_state.outputWidth()), int(m_state.outputHeight()));
    // With the output's own size as the shown size, both aspects are equal, so any fit gives u and
    // v of zero and the stored pixels fill the output. An unknown display size is treated the same
    // way.
    const QSize shown = m_displaySize.isEmpty() || m_ownSize ? output : m_displaySize;
    float coordinates[12];
    gradingTextureCoordinates(fit, float(shown.width()), float(shown.height()), float(output.width()),
                              float(output.height()), coordinates);
    const ProgramCache::Program grading = ProgramCache::GradingProgram;
    if (!m_gradingQuad.create(*m_programs.program(grading), coordinates,
                              m_programs.input(grading, ProgramCache::PositionInput),
                              m_programs.input(grading, ProgramCache::CoordinateInput), false))
        return false;
    qDebug() << "VL VAO id:" << m_gradingQuad.vertexArrayId();
    qDebug() << "VL Vertice VBO id:" << m_gradingQuad.positionBufferId();
    qDebug() << "VL Texture VBO id:" << m_gradingQuad.coordinateBufferId();
    return true;
}

bool ShaderProcessor::initializeCCVAOandVBO()
{
    const ProgramCache::Program converter = ProgramCache::ConverterProgram;
    return m_converterQuad.create(*m_programs.program(converter), ConverterCoordinates,
                                  m_programs.input(converter, ProgramCache::PositionInput),
                                  m_programs.input(converter, ProgramCache::CoordinateInput), false);
}

bool ShaderProcessor::initializeBlurVAOandVBO()
{
    const ProgramCache::Program blur = ProgramCache::BlurProgram;
    return m_blur.initializeQuad(*m_programs.program(blur),
                                 m_programs.input(blur, ProgramCache::PositionInput),
                                 m_programs.input(blur, ProgramCache::CoordinateInput));
}

bool ShaderProcessor::initializeVLSubroutines()
{
    debugVLSubroutines();
    m_programs.resolveSubroutines(ProgramCache::GradingProgram);
    // glUniformSubroutinesuiv sets all subroutine uniforms of a stage at once, so the array has an
    // entry for each location, filled with a usable index. The count is known only after
    // resolveSubroutines. One entry is kept even for a count of zero, and bindGradingProgram later
    // overwrites the colour selection's.
    const int entries = std::max(1, int(m_programs.subroutineCount(ProgramCache::GradingProgram)));
    m_bypassSubroutines.reset(new GLuint[entries]);
    std::fill(m_bypassSubroutines.get(), m_bypassSubroutines.get() + entries,
              m_programs.subroutine(ProgramCache::ToRGBA));
    return true;
}

bool ShaderProcessor::initializeCCSubroutines()
{
    m_programs.resolveSubroutines(ProgramCache::ConverterProgram);
    return true;
}

bool ShaderProcessor::initializeBlurSubroutines()
{
    m_programs.resolveSubroutines(ProgramCache::BlurProgram);
    return true;
}

void ShaderProcessor::debugVLSubroutines()
{
    const auto text = [this](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    GLint maxTextureSize = 0, maxUnits = 0, maxBufferSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxBufferSize);
    qDebug() << "-------- GENERAL GPU INFO ----------";
    qDebug() << "\tGL_VENDOR   " << text(GL_VENDOR);
    qDebug() << "\tGL_RENDERER " << text(GL_RENDERER);
    qDebug() << "\tGL_VERSION  " << text(GL_VERSION);
    qDebug() << "\tGL_MAX_TEXTURE_SIZE: " << maxTextureSize << "GL_MAX_TEXTURE_IMAGE_UNITS:" << maxUnits;
    qDebug() << "\tGL_MAX_TEXTURE_BUFFER_SIZE:" << maxBufferSize;
}

bool ShaderProcessor::initializeTextures()
{
    m_lookupTextures.create();
    // A grain map the state already holds is kept; the default film's is loaded only when there is
    // none, so that the uploads below have one.
    if (!m_state.grainMap())
        loadGrain(DefaultFilmStock.code, 1.0, false);
    loadLogConverter();
    computeLiftGammaGainTable();
    computeColorWheelsTable();
    // Every table is uploaded here, dirty or not, so that each texture has storage before the
    // first render. The parameters go to the texture bound on the active unit, so the binding
    // comes first.
    for (int lookup = 0; lookup < GradingState::LookupCount; ++lookup) {
        const GLenum target = LookupTextures[lookup].target;
        glActiveTexture(lookupUnit(lookup));
        glBindTexture(target, m_lookupTextures[lookup]);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        if (target != GL_TEXTURE_1D)
            glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (target == GL_TEXTURE_3D)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        // Only level 0 is ever uploaded. Limiting the range to it, with a filter that uses no
        // mipmaps, keeps the textures complete.
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        QMutexLocker lock(&m_state.tableMutex());
        uploadLookup(GradingState::Lookup(lookup));
    }
    // Back to unit 0, so that a later binding that names no unit does not replace the last lookup
    // texture on its own.
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// ---- Passes

void ShaderProcessor::render(uint32_t mode, uint32_t colorSelection, const QMatrix4x4* matrix)
{
    // Kept because release() and setDrawMatrix() are called later without a mode and must know
    // which program and quad this call left bound.
    m_mode = mode;
    if (mode != Grading) {
        bindColorConverter(matrix);
        return;
    }
    // Told once a render, while the bake may be asked for twice within it: for the histogram's
    // drawing and for the frame's.
    m_bake.beginRender();
    const bool blur = m_state.needsBlur();
    const bool histogram = m_histogram.hasOutput();
    // The caller's target is bound now and drawn into after this call: the off-screen passes
    // must leave it as they found it.
    std::optional<BoundTarget> target;
    // Stays empty when neither pass runs; the restore() calls below are reached only under the
    // flags that fill it.
    if (blur || histogram)
        target.emplace(static_cast<QOpenGLFunctions_4_0_Core*>(this));
    if (blur) {
        blurPass();
        blurPass();
    }
    if (histogram) {
        // The histogram pass decides when and with which levels this is called, so each call binds
        // the program afresh and releases it. Its colour order is RGBA whatever the caller asked
        // for.
        m_histogram.draw([this, matrix](HistogramPass::Levels levels) {
            bindGradingProgram(RGBA, matrix);
            // Comes after the binding, which sets the same uniform to 1, or to -1 when the grade
            // is bypassed. GradedLevels keeps that value; WithLevels forces 1 and the remaining
            // choice -1.
            if (levels != HistogramPass::GradedLevels)
                glUniform1i(m_programs.location(ProgramCache::UniHistogramNeeded),
                            levels == HistogramPass::WithLevels ? 1 : -1);
            glDrawArrays(GL_TRIANGLES, 0, 6);
            release();
        });
        // Restored before computeHistogram() emits its signal, so slots called directly already
        // find the caller's target bound.
        target->restore();
        computeHistogram();
    } else if (blur) {
        target->restore();
    }
    // Bound last, since the histogram pass has bound and released the program with its own
    // settings. It stays bound for the caller, who draws and then calls release().
    bindGradingProgram(colorSelection, matrix);
}

void ShaderProcessor::release()
{
    const bool converter = m_mode >= LimitedYUY2ToRGB && m_mode <= RGBToFullYUY2;
    if (m_mode != Grading && !converter)
        return;
    // The program in use may be a variant, but releasing the full one does as well: release()
    // leaves no program current, whichever object it is called on.
    QOpenGLShaderProgram* program =
        m_programs.program(converter ? ProgramCache::ConverterProgram : ProgramCache::GradingProgram);
    if (!program)
        return;
    (converter ? m_converterQuad : m_gradingQuad).release();
    program->release();
}

// Changes the quad's position without binding everything again. It writes to the program in use,
// so it belongs between render() and release(), and it does nothing in the converter modes.
void ShaderProcessor::setDrawMatrix(const QMatrix4x4& matrix)
{
    // On the bound variant: every variant has the matrix at the same layout location.
    if (m_mode == Grading && m_programs.program(ProgramCache::GradingProgram))
        glUniformMatrix4fv(m_programs.location(ProgramCache::UniMatrix), 1, GL_FALSE, matrix.constData());
}

void ShaderProcessor::bindColorConverter(const QMatrix4x4* matrix)
{
    const bool conversion = m_mode >= LimitedYUY2ToRGB && m_mode <= RGBToFullYUY2;
    const bool toRGB = m_mode == LimitedYUY2ToRGB || m_mode == FullYUY2ToRGB;
    const bool limited = m_mode == LimitedYUY2ToRGB || m_mode == RGBToLimitedYUY2;
    const QMatrix3x3 yuv = yuvMatrix(toRGB ? m_sourceMatrix : m_outputMatrix, toRGB);
    const QMatrix4x4& position = matrix ? *matrix : m_defaultMatrix;
    // The one-way variant is preferred. When the mode is no conversion or the variant could not be
    // built, the full converter below does the work with the same matrices.
    if (ProgramCache::ConverterVariant* variant = conversion ? m_programs.converterVariant(toRGB) : nullptr) {
        variant->program->bind();
        m_converterQuad.bind();
        variant->program->setUniformValue(variant->matrix, position);
        variant->program->setUniformValue(variant->yuvMatrix, yuv);
        const GLuint index = limited ? variant->limited : variant->full;
        // The choice of subroutine is lost whenever a program is made current, so it is set after
        // each bind and not once at set-up.
        glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &index);
        return;
    }
    QOpenGLShaderProgram* program = m_programs.program(ProgramCache::ConverterProgram);
    program->bind();
    m_converterQuad.bind();
    program->setUniformValue(m_programs.location(ProgramCache::UniCCMatrix), position);
    program->setUniformValue(m_programs.location(ProgramCache::UniCCYUVMatrix), yuv);
    if (!conversion)
        return;
    // By mode, from LimitedYUY2ToRGB on.
    const ProgramCache::Subroutine conversions[] = {ProgramCache::LimitedYUY2ToRGB,
                                                    ProgramCache::RGBToLimitedYUY2,
                                                    ProgramCache::FullYUY2ToRGB, ProgramCache::RGBToFullYUY2};
    // The other modes have returned above, so the difference stays within the table's four
    // entries.
    const GLuint index = m_programs.subroutine(conversions[m_mode - LimitedYUY2ToRGB]);
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &index);
}

GLuint ShaderProcessor::selectionIndex(uint32_t colorSelection) const
{
    return m_programs.subroutine(
        colorSelection == ARGB ? ProgramCache::ToARGB
                               : (colorSelection == BGRA ? ProgramCache::ToBGRA : ProgramCache::ToRGBA));
}

// Binds all that a grading draw needs, for a frame or for the colour bake. The steps depend on
// each other: the tables decide the switches, the switches whether a bake is usable, both together
// the variant, and uniforms and subroutines can be set only once that variant is in use.
void ShaderProcessor::bindGradingProgram(uint32_t colorSelection, const QMatrix4x4* matrix,
                                         GradingDrawing drawing, int bakeStages)
{
    // Also ends the recursion: useBake() calls back into this method to draw probes and entries,
    // and those calls must not ask for a bake again.
    const bool baking = drawing != FrameDrawing;
    // The tables first: what they hold decides which variant grades.
    bindTextures();
    int switches = m_state.variantSwitches();
    // The table's unit: the bake's probes read it, the entries are drawn for it.
    const bool baked = !baking && useBake(switches);
    if (baked || baking) {
        const bool entries = drawing == BakeEntries;
        glActiveTexture(GLenum(GL_TEXTURE0 + ProgramCache::samplerUnit(ProgramCache::UniBakedColour)));
        // Nothing is bound while the entries are drawn, because GL leaves it undefined to sample a
        // texture that the same draw writes to. The probes and the frame need the finished tables.
        glBindTexture(GL_TEXTURE_3D, entries ? 0 : m_bake.texture());
        glActiveTexture(GLenum(GL_TEXTURE0 + ProgramCache::samplerUnit(ProgramCache::UniBakedStock)));
        glBindTexture(GL_TEXTURE_3D, entries ? 0 : m_bake.beforeGrainTexture());
        glActiveTexture(GL_TEXTURE0);
    }
    // A bake grades plain colours, so it leaves out the packing switches; a frame combines them
    // with the bake's switches when one is in use.
    if (baking)
        switches |= GradingState::Bake;
    else
        switches |= (baked ? m_bake.variantSwitches() : 0) | packingSwitches();
    QOpenGLShaderProgram* program = m_programs.gradingVariant(switches);
    program->bind();
    m_gradingQuad.bind();
    program->setUniformValue(m_programs.location(ProgramCache::UniMatrix),
                             matrix ? *matrix : m_defaultMatrix);
    // Stored because currentSubroutines() reads it further down. AnySelection becomes RGBA, so a
    // definite order is always chosen.
    m_colorSelection = colorSelection == AnySelection ? RGBA : colorSelection;
    // A bake is of the colour alone: the grain stays where the frame's drawing put it.
    setGradingUniforms(!baking);
    if (baked || baking) {
        // Two vectors for each uniform, which is why the span takes locations 38 and 39 and the
        // map starts at 40.
        glUniform3fv(m_programs.location(ProgramCache::UniBakedStockSpan), 2, m_bake.beforeGrainSpan());
        glUniform3fv(m_programs.location(ProgramCache::UniBakedStockMap), 2, m_bake.beforeGrainMap());
    }
    if (baking) {
        glUniform1i(m_programs.location(ProgramCache::UniBakeStage), bakeStages);
        glUniform1i(m_programs.location(ProgramCache::UniBakeProbe), drawing == BakeProbes ? 1 : 0);
    } else if (m_packing != RGBFrame) {
        setPackingUniforms();
    }
    const GLint count = m_programs.subroutineCount(ProgramCache::GradingProgram);
    const GLint selection = m_programs.colorSelectionLocation();
    const bool bypass = m_state.isBypassed();
    // Every drawing sets the bypass selection: the histogram pass may have left another one.
    if (bypass && selection >= 0 && selection < count)
        m_bypassSubroutines[selection] = selectionIndex(m_colorSelection);
    // Set on every binding, since making a program current forgets the choice. Count and indices
    // come from the full program, and GL refuses a count other than the current program's own, so
    // a variant must keep the same subroutine uniforms.
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, count, currentSubroutines());
    program->setUniformValue(m_programs.location(ProgramCache::UniHistogramNeeded), bypass ? -1 : 1);
}

GLuint* ShaderProcessor::currentSubroutines()
{
    if (m_state.isBypassed())
        return m_bypassSubroutines.get();
    // The array is allocated on the first unbypassed drawing and reused, so later calls change
    // just the colour selection's entry. A selection above BGRA leaves that entry as it was.
    const GLint count =
        m_programs.activeSubroutineLocations(m_programs.program(ProgramCache::GradingProgram));
    if (!m_normalSubroutines) {
        const int entries = std::max(1, int(count));
        m_normalSubroutines.reset(new GLuint[entries]);
        std::fill(m_normalSubroutines.get(), m_normalSubroutines.get() + entries,
                  m_programs.subroutine(ProgramCache::ToRGBA));
    }
    const GLint selection = m_programs.colorSelectionLocation();
    if (selection >= 0 && selection < count && m_colorSelection <= BGRA)
        m_normalSubroutines[selection] = selectionIndex(m_colorSelection);
    return m_normalSubroutines.get();
}

void ShaderProcessor::setGradingUniforms(bool moveGrain)
{
    // The full program's object is used though a variant may be in use: setUniformValue with a
    // location writes to the current program, and the variants share the layout locations. The
    // caller must therefore have bound its program first.
    QOpenGLShaderProgram* p = m_programs.program(ProgramCache::GradingProgram);
    const auto at = [this](ProgramCache::GradingUniform uniform) { return m_programs.location(uniform); };
    p->setUniformValue(at(ProgramCache::UniStockLUTAmount), m_state.stockLUTAmount());
    p->setUniformValue(at(ProgramCache::UniStockCurveAmount), m_state.stockCurveAmount());
    // Before the amount and offset are read, so that the drawing gets the moved grain and not the
    // previous position.
    if (moveGrain)
        m_state.moveGrain();
    p->setUniformValue(at(ProgramCache::UniGrainAmount), m_state.grainAmount());
    p->setUniformValue(at(ProgramCache::UniGrainColorfulness), GrainColorfulness);
    const QPointF offset = m_state.grainOffset();
    p->setUniformValue(at(ProgramCache::UniGrainOffset), GLfloat(offset.x()), GLfloat(offset.y()));
    // Two entries, which fill locations 12 and 13.
    p->setUniformValueArray(at(ProgramCache::UniGrainSize), m_state.grainMapSizeValues(), 2);
    p->setUniformValue(at(ProgramCache::UniSaturation), m_state.saturationMatrix());
    p->setUniformValue(at(ProgramCache::UniBlackAndWhite), m_state.blackAndWhiteMatrix());
    // Four lines of two values each, for locations 20 to 23.
    GLfloat lines[8];
    const int linear = m_state.linearTables(lines);
    glUniform1i(at(ProgramCache::UniLinearTables), linear);
    glUniform2fv(at(ProgramCache::UniTableLines), 4, lines);
}

int ShaderProcessor::packingSwitches() const
{
    // Each packed case reads YUY2, but only PackedToPacked writes it too; setPackingUniforms()
    // sets the output matrix and range for that case alone, and the two must change together.
    switch (m_packing) {
    case PackedFrame:
        return GradingState::FromYUY2;
    case PackedToPacked:
        return GradingState::FromYUY2 | GradingState::ToYUY2;
    case SampledPacked:
        return GradingState::FromYUY2 | GradingState::SampledYUY2;
    default:
        return 0;
    }
}

// Only records the choice, which takes effect at the next binding of the grading program. The one
// range flag serves the source and, for PackedToPacked, the output as well.
void ShaderProcessor::setFramePacking(FramePacking packing, bool limitedRange)
{
    m_packing = packing;
    m_packedLimited = limitedRange;
}

bool ShaderProcessor::packedVariantBuilt()
{
    if (m_packing == RGBFrame)
        return true;
    const int switches = m_state.variantSwitches() | packingSwitches();
    // The baked variant the first bake tries, which an export's first frame uses.
    const int baked = ColourBake::variantOf(ColourBake::mostStages(switches));
    // gradingVariant() hands back the full program when a variant cannot be built, so getting that
    // pointer means failure. Asking also builds both variants now, ahead of the first frame. The
    // switches are never empty here, as each packing adds at least FromYUY2.
    return m_programs.gradingVariant(switches) != m_programs.program(ProgramCache::GradingProgram) &&
           m_programs.gradingVariant(switches | baked) != m_programs.program(ProgramCache::GradingProgram);
}

// The range is the code of black, then the steps of luma and of chroma: limited luma runs from 16
// to 16 + 219 = 235, full luma from 0 to 255. Must follow the binding, since it writes to the
// program in use.
void ShaderProcessor::setPackingUniforms()
{
    // The converter's maths: its YUV matrices and its ranges in 8-bit steps.
    const QVector3D range =
        m_packedLimited ? QVector3D(16.0f, 219.0f, 224.0f) : QVector3D(0.0f, 255.0f, 255.0f);
    const auto at = [this](ProgramCache::GradingUniform uniform) { return m_programs.location(uniform); };
    glUniformMatrix3fv(at(ProgramCache::UniSourceYUV), 1, GL_FALSE,
                       yuvMatrix(m_sourceMatrix, true).constData());
    glUniform3f(at(ProgramCache::UniSourceRange), range.x(), range.y(), range.z());
    // The last valid texel, so 1919 and 1079 for a 1920 by 1080 source.
    if (m_packing != SampledPacked)
        glUniform2i(at(ProgramCache::UniLastPixel), GLint(m_sourceWidth) - 1, GLint(m_sourceHeight) - 1);
    if (m_packing == PackedToPacked) {
        glUniformMatrix3fv(at(ProgramCache::UniOutputYUV), 1, GL_FALSE,
                           yuvMatrix(m_outputMatrix, false).constData());
        glUniform3f(at(ProgramCache::UniOutputRange), range.x(), range.y(), range.z());
    }
}

bool ShaderProcessor::useBake(int switches)
{
    // When the bake variant could not be built, the full program comes back in its place, and that
    // one must not be used to fill the table.
    const bool variantBuilt = m_programs.gradingVariant(switches | GradingState::Bake) !=
                              m_programs.program(ProgramCache::GradingProgram);
    // The callback rebinds program, quad and textures for each bake drawing. That does no harm to
    // the frame, as bindGradingProgram() binds its own only after this returns.
    return m_bake.use(m_state, switches, variantBuilt, [this](bool probe, int stages) {
        bindGradingProgram(RGBA, nullptr, probe ? BakeProbes : BakeEntries, stages);
    });
}

void ShaderProcessor::bindTextures()
{
    for (int lookup = 0; lookup < GradingState::LookupCount; ++lookup) {
        glActiveTexture(lookupUnit(lookup));
        glBindTexture(LookupTextures[lookup].target, m_lookupTextures[lookup]);
        // Binding happens on every drawing, uploading only after a change; uploadLookup() clears
        // the mark.
        if (m_state.isDirty(GradingState::Lookup(lookup))) {
            QMutexLocker lock(&m_state.tableMutex());
            uploadLookup(GradingState::Lookup(lookup));
        }
    }
}

// Writes to the texture bound on the active unit, and reads tables guarded by the state's mutex:
// the caller must have bound the lookup and hold the lock, as both callers do.
void ShaderProcessor::uploadLookup(GradingState::Lookup lookup)
{
    const GLint format = LookupTextures[lookup].internalFormat;
    switch (lookup) {
    case GradingState::GrainMapLookup:
        if (const GrainMap* map = m_state.grainMap(); map && map->data()) {
            const int width = int(map->width()), height = int(map->height());
            const std::vector<float> means = grainCornerMeans(map->data(), width, height);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, width, height, 0, GL_RGB, GL_FLOAT, means.data());
        } else {
            // Without grain data a single texel is allocated, so the sampler still has a complete
            // texture; its content is undefined.
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, 1, 1, 0, GL_RGB, GL_FLOAT, nullptr);
        }
        break;
    case GradingState::GrainCurveLookup:
        glTexImage1D(GL_TEXTURE_1D, 0, format, GrainCurve::Entries, 0, GL_RGB, GL_FLOAT,
                     m_state.grainCurve() ? m_state.grainCurve()->data() : nullptr);
        break;
    case GradingState::StockLUTLookup:
        glTexImage3D(GL_TEXTURE_3D, 0, format, LutSize, LutSize, LutSize, 0, GL_RGB, GL_FLOAT,
                     m_state.lutBuffer());
        break;
    case GradingState::ExposureLookup: {
        // The one table whose width is taken from its data; the tables in the default case have
        // GradingTableSize entries.
        const std::vector<float> texels = m_state.exposureTexels();
        glTexImage1D(GL_TEXTURE_1D, 0, format, GLsizei(texels.size()), 0, GL_RED, GL_FLOAT, texels.data());
        break;
    }
    default:
        glTexImage1D(GL_TEXTURE_1D, 0, format, GradingTableSize, 0,
                     GradingState::tableChannels(lookup) == 1 ? GL_RED : GL_RGB, GL_FLOAT,
                     m_state.table(lookup));
        break;
    }
    // Tells the bake that its colours may be out of date. The grain map and grain curve are left
    // out, so new grain alone does not report a change; the exposure table is handed over itself,
    // for the bake to judge.
    if (lookup == GradingState::StockLUTLookup || lookup == GradingState::LevelsLookup ||
        lookup == GradingState::LiftGammaGainLookup || lookup == GradingState::WheelsLookup)
        m_bake.tableUploaded();
    else if (lookup == GradingState::ExposureLookup)
        m_bake.exposureUploaded(m_state.table(lookup));
    // Last and still under the caller's lock, so the mark is cleared for the values just uploaded.
    m_state.markUploaded(lookup);
}

void ShaderProcessor::computeHistogram()
{
    // Computed before the signal, so that a slot called directly already finds the new data.
    m_histogram.compute();
    emit histogramDataReady();
}

QImage* ShaderProcessor::currentFrameImage() const
{
    return m_histogram.image();
}

} // namespace Velora
