#include "gpu/ShaderProcessor.h"

#include "film/FilmStock.h"
#include "film/FilmStockHelper.h"
#include "film/GrainCurve.h"
#include "film/GrainMap.h"
#include "film/GrainMapCache.h"
#include "film/LogConverter.h"
#include "libav/ColourDescription.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QDebug>
#include <QFile>
#include <QGenericMatrix>
#include <QImage>
#include <QMutexLocker>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

// The shaders are a resource of this static library: referencing them keeps them linked in.
static void initShaderResources()
{
    Q_INIT_RESOURCE(shaders);
}

namespace Velora {

namespace {

const float QuadPositions[12] = {-1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1};
const float ConverterCoordinates[12] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0};
// Upside down: the two passes of one blur cancel it.
const float BlurCoordinates[12] = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1};

// 3,000,000 / 131,072: the levels widget's scale for a 512 x 256 histogram picture.
constexpr float HistogramScale = 22.888184f;
constexpr float GrainColorfulness = 0.6f;

// The small gauges' grain is drawn on a softened picture, the more the larger the grain; the
// 35 mm gauges are not blurred.
struct GaugeBlur
{
    const char* gauge;
    float amount;
};
const GaugeBlur GaugeBlurs[] = {{"Super 16", 0.55f}, {"16 mm", 0.67f}, {"Super 8", 0.9f}, {"8 mm", 1.0f}};

// How far a table's entries may lie off its line for the line to stand in for it: a sixteenth
// of a thousandth, far below an 8-bit step. The neutral levels curve is stored where its samples
// fall, up to 4e-5 off the line, and each stage left a lookup costs three texture fetches a pixel.
constexpr float LineTolerance = 1.0f / 16384.0f;

// Whether every channel of a table of entries x channels floats lies on one straight line, to
// within LineTolerance; its first and last entries go to line.
bool isLinearTable(const float* table, int entries, int channels, float* line)
{
    const float first = table[0];
    const float last = table[(entries - 1) * channels];
    for (int i = 0; i < entries; ++i) {
        const float expected = first + (last - first) * (float(i) / float(entries - 1));
        for (int c = 0; c < channels; ++c) {
            if (std::fabs(table[i * channels + c] - expected) > LineTolerance)
                return false;
        }
    }
    line[0] = first;
    line[1] = last;
    return true;
}

// The switches of the grading shader's variants.
enum VariantSwitch
{
    SkipStock = 1,
    SkipStockCurve = 2,
    SkipGrain = 4,
    SkipBlackAndWhite = 8,
    LineExposure = 16,
    LineLiftGammaGain = 32,
    LineWheels = 64,
    LineLevels = 128,
};
const char* const VariantDefines[] = {
    "VL_SKIP_STOCK",    "VL_SKIP_STOCK_CURVE",     "VL_SKIP_GRAIN",  "VL_SKIP_BLACK_AND_WHITE",
    "VL_LINE_EXPOSURE", "VL_LINE_LIFT_GAMMA_GAIN", "VL_LINE_WHEELS", "VL_LINE_LEVELS"};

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
    const int afterVersion = text.indexOf("\n#extension");
    const int at = text.indexOf('\n', afterVersion < 0 ? 0 : afterVersion + 1) + 1;
    text.insert(at, defines);
    return text;
}

// The source with the switches defined.
QByteArray variantSource(const QString& file, int switches)
{
    QList<QByteArray> names;
    for (int bit = 0; bit < int(sizeof(VariantDefines) / sizeof(VariantDefines[0])); ++bit) {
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
    if (!program->create() || !program->addShaderFromSourceFile(QOpenGLShader::Vertex, vertexFile) ||
        fragment.isEmpty() || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        qWarning().noquote() << "ShaderProcessor:" << name << "does not compile:" << program->log();
        return nullptr;
    }
    for (const auto& input : inputs)
        program->bindAttributeLocation(input.first, GLuint(input.second));
    if (!program->link()) {
        qWarning().noquote() << "ShaderProcessor:" << name << "does not link:" << program->log();
        return nullptr;
    }
    return program;
}

// The colour converter's YUV matrix for a matrix code: from Y (0..1), Cb and Cr (-0.5..0.5) to
// RGB, or (toRGB false) from RGB to Y, Cb and Cr.
QMatrix3x3 yuvMatrix(int matrix, bool toRGB)
{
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
    std::transform(std::begin(toRGB ? rgb : yuv), std::end(toRGB ? rgb : yuv), values,
                   [](double value) { return float(value); });
    return QMatrix3x3(values);
}

} // namespace

ShaderProcessor::ShaderProcessor(QOpenGLContext* context) : QObject(nullptr), m_context(context)
{
    initShaderResources();
    initializeDefaults();
}

void ShaderProcessor::initializeDefaults()
{
    m_sourceWidth = m_sourceHeight = m_outputWidth = m_outputHeight = 0;
    for (GLint* location : {&m_inVertexPos,           &m_inTextCoordinate,     &m_uniMatrix,
                            &m_uniFrameTextureArray,  &m_uniGrainMapArray,     &m_uniStockLUTArray,
                            &m_uniStockLUTAmount,     &m_uniGrainCurveArray,   &m_uniStockCurveAmount,
                            &m_uniGrainOffset,        &m_uniGrainSize,         &m_uniGrainAmount,
                            &m_uniGrainColorfulness,  &m_uniHistogramArray,    &m_uniHistogramNeeded,
                            &m_uniExposureArray,      &m_uniSaturation,        &m_uniBlackAndWhite,
                            &m_uniLiftGammaGainArray, &m_uniBallsArray,        &m_colorSelectionLocation,
                            &m_inCCVertexPos,         &m_inCCTextCoordinate,   &m_uniCCMatrix,
                            &m_blurInVertexPos,       &m_blurInTextCoordinate, &m_blurUniMatrix,
                            &m_uniVideoFrame,         &m_uniBlurOffset,        &m_uniBlurWeight,
                            &m_uniLinearTables,       &m_uniTableLines,        &m_uniCCYUVMatrix})
        *location = -1;
    for (GLuint* index : {&m_toRGBA, &m_toARGB, &m_toBGRA, &m_convertLimitedYUY2toComputerRGB,
                          &m_convertComputerRGBToLimitedYUY2, &m_convertFullYUY2toComputerRGB,
                          &m_convertComputerRGBToFullYUY2, &m_horizontalBlur, &m_verticalBlur})
        *index = GL_INVALID_INDEX;
    m_vlSubroutineCount = m_ccSubroutineCount = m_blurSubroutineCount = 0;
    std::fill(std::begin(m_lookupTextures), std::end(m_lookupTextures), 0u);
    std::fill(std::begin(m_blurTextures), std::end(m_blurTextures), 0u);
    m_blurFramebuffer = m_histogramFramebuffer = m_histogramTexture = 0;
    initializeLookups();
    m_exposureNeutral = false;
    m_bypass = false;
    m_grainAnimated = false;
    m_jitterRequested = true;
    m_grainMap = nullptr;
    m_grainCurve = nullptr;
    m_grainAmount = 1.0f;
    m_grainSizeFactor = 1.0f;
    m_grainOffset[0] = m_grainOffset[1] = 0.0f;
    m_grainMapSize[0] = m_grainMapSize[1] = 0;
    m_lutBuffer = nullptr;
    m_lutLoaded = false;
    m_lutAmount = 1.0f;
    m_curveAmount = 1.0f;
    m_saturation = 1.0f;
    m_blackAndWhite = 0;
    m_histogramBeforeLevels = false;
    m_histogramOut = nullptr;
    m_readBackA.assign(size_t(HistogramWidth) * HistogramHeight * 4, 0);
    m_readBackB.assign(size_t(HistogramWidth) * HistogramHeight * 4, 0);
    std::memset(m_histogramCounts, 0, sizeof(m_histogramCounts));
    m_mode = NoPass;
    m_colorSelection = RGBA;
    m_bypassSaturationMatrix.setToIdentity();
    m_identityMatrix.setToIdentity();
    m_saturationMatrix.setToIdentity();
    m_blackAndWhiteMatrix.setToIdentity();
    std::fill(std::begin(m_levelsCurve), std::end(m_levelsCurve), CurvePoint());
    // Until the CV/log curves give a real one, the exposure table passes colours through.
    fillIdentityRamp(m_exposureTable, 3);
    fillIdentityRamp(m_neutralExposureTable, 3);

    m_blurAmount = 0.0f;
    m_blurOffsets[0] = 1.3846154f;
    m_blurOffsets[1] = 3.2307692f;
    computeBlurWeights();

    m_lift = m_gamma = m_gain = 1.0f;
    computeLiftGammaGainTable();
    std::copy(std::begin(m_liftGammaGainTable), std::end(m_liftGammaGainTable), m_neutralLiftGammaGainTable);

    m_lowWheel = m_midWheel = m_highWheel = ColorWheelData();
    computeColorWheelsTable();
    std::copy(std::begin(m_wheelsTable), std::end(m_wheelsTable), m_neutralWheelsTable);

    computeSaturationMatrix();
    m_blackAndWhiteMatrix = QMatrix4x4(0.2126f, 0.2126f, 0.2126f, 0.0f, //
                                       0.7152f, 0.7152f, 0.7152f, 0.0f, //
                                       0.0722f, 0.0722f, 0.0722f, 0.0f, //
                                       0.0f, 0.0f, 0.0f, 1.0f);
    // Bypass passes the colour through whole: a zero alpha row would make a shown original
    // transparent in an exported RGBA image.
    m_bypassSaturationMatrix.setToIdentity();

    m_black = 0.0f;
    m_mid = 0.5f;
    m_white = 1.0f;
    computeLevelsTable();
    std::copy(std::begin(m_levelsTable), std::end(m_levelsTable), m_neutralLevelsTable);

    m_defaultMatrix.setToIdentity();
    m_defaultMatrix.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);

    loadLogConverter();
    QMutexLocker lock(&m_tableMutex);
    std::copy(std::begin(m_exposureTable), std::end(m_exposureTable), m_neutralExposureTable);
}

void ShaderProcessor::initializeLookups()
{
    const auto table1D = [this](GLenum format, const float* table, const float* neutral) {
        return [this, format, table, neutral](GLint internalFormat, float* line) {
            const float* uploaded = m_bypass ? neutral : table;
            glTexImage1D(GL_TEXTURE_1D, 0, internalFormat, GradingTableSize, 0, format, GL_FLOAT, uploaded);
            return isLinearTable(uploaded, GradingTableSize, format == GL_RED ? 1 : 3, line);
        };
    };
    const auto grainMap = [this](GLint internalFormat, float*) {
        if (m_grainMap && m_grainMap->data())
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internalFormat, GLsizei(m_grainMap->width()),
                         GLsizei(m_grainMap->height()), 0, GL_RGB, GL_FLOAT, m_grainMap->data());
        else
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internalFormat, 1, 1, 0, GL_RGB, GL_FLOAT, nullptr);
        return false;
    };
    const auto grainCurve = [this](GLint internalFormat, float*) {
        glTexImage1D(GL_TEXTURE_1D, 0, internalFormat, GrainCurve::Entries, 0, GL_RGB, GL_FLOAT,
                     m_grainCurve ? m_grainCurve->data() : nullptr);
        return false;
    };
    const auto stockLUT = [this](GLint internalFormat, float*) {
        glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, LutSize, LutSize, LutSize, 0, GL_RGB, GL_FLOAT,
                     m_lutBuffer);
        return false;
    };
    // Stored with an unused alpha, and the single-channel tables as red only: software GL samples
    // 16-byte and 4-byte texels faster than 12-byte ones, and the shader reads the same values.
    // Unit 7 is free.
    const auto levels = table1D(GL_RED, m_levelsTable, m_neutralLevelsTable);
    const auto exposure = table1D(GL_RGB, m_exposureTable, m_neutralExposureTable);
    const auto liftGammaGain = table1D(GL_RED, m_liftGammaGainTable, m_neutralLiftGammaGainTable);
    const auto wheels = table1D(GL_RGB, m_wheelsTable, m_neutralWheelsTable);
    // clang-format off
    //                                target            unit  format      sampler        follows bypass  upload  dirty  linear  line
    m_lookups[GrainMapLookup] =      {GL_TEXTURE_RECTANGLE, 1, GL_RGBA32F, &m_uniGrainMapArray,      false, grainMap,      false, false, {}};
    m_lookups[GrainCurveLookup] =    {GL_TEXTURE_1D,        2, GL_RGBA32F, &m_uniGrainCurveArray,    false, grainCurve,    false, false, {}};
    m_lookups[StockLUTLookup] =      {GL_TEXTURE_3D,        3, GL_RGBA32F, &m_uniStockLUTArray,      false, stockLUT,      false, false, {}};
    m_lookups[LevelsLookup] =        {GL_TEXTURE_1D,        4, GL_R32F,    &m_uniHistogramArray,     true,  levels,        false, false, {}};
    m_lookups[ExposureLookup] =      {GL_TEXTURE_1D,        5, GL_RGBA32F, &m_uniExposureArray,      true,  exposure,      false, false, {}};
    m_lookups[LiftGammaGainLookup] = {GL_TEXTURE_1D,        6, GL_R32F,    &m_uniLiftGammaGainArray, true,  liftGammaGain, false, false, {}};
    m_lookups[WheelsLookup] =        {GL_TEXTURE_1D,        8, GL_RGBA32F, &m_uniBallsArray,         true,  wheels,        false, false, {}};
    // clang-format on
}

ShaderProcessor::~ShaderProcessor()
{
    if (isInitialized()) {
        glFinish();
        m_vlVariants.clear();
        for (ConverterVariant& variant : m_ccVariants)
            variant.program.reset();
        for (Pass* pass : {&m_blur, &m_cc, &m_vl}) {
            for (QOpenGLBuffer* buffer : {pass->vertexBuffer, pass->textureBuffer}) {
                if (buffer) {
                    buffer->release();
                    buffer->destroy();
                    delete buffer;
                }
            }
            delete pass->vertexArray;
        }
        for (Pass* pass : {&m_blur, &m_cc, &m_vl}) {
            if (pass->program) {
                pass->program->release();
                pass->program->removeAllShaders();
                delete pass->program;
            }
        }
        for (GLuint* framebuffer : {&m_blurFramebuffer, &m_histogramFramebuffer}) {
            glDeleteFramebuffers(1, framebuffer);
            if (const GLenum error = glGetError())
                qDebug() << "Can't delete FBO" << error;
        }
    }
    free(m_lutBuffer);
    m_logConverter.reset();
    if (isInitialized()) {
        glDeleteTextures(LookupCount, m_lookupTextures);
        glDeleteTextures(2, m_blurTextures);
        glDeleteTextures(1, &m_histogramTexture);
        glFinish();
    }
    m_context = nullptr;
}

// ---- Set-up

bool ShaderProcessor::initialize(const SequenceItem* item, uint32_t** histogramOut, unsigned int width,
                                 unsigned int height, FitMethod fit)
{
    const AssetMetadata* asset = item ? item->getAsset() : nullptr;
    if (!asset) {
        qDebug() << "ShaderProcessor:"
                 << "No clip to initialize for";
        return false;
    }
    m_sourceWidth = uint32_t(std::max(0, asset->width));
    m_sourceHeight = uint32_t(std::max(0, asset->height));
    m_outputWidth = width ? width : m_sourceWidth;
    m_outputHeight = height ? height : m_sourceHeight;
    m_sourceMatrix = m_outputMatrix =
        ColourDescription::of(int(asset->colorMatrix), 0, 0, int(m_sourceHeight)).matrix;

    if (!initializeOpenGLFunctions()) {
        qDebug() << "ShaderProcessor:"
                 << "Could not initialize shader openGL functions helper";
        return false;
    }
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
    m_histogramOut = histogramOut;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        qWarning() << "Error during initialisation:" << error;
    return true;
}

bool ShaderProcessor::initializeVLShaderPrograms()
{
    if (!buildProgram(m_vl, "VL", QStringLiteral(":/vl.v.glsl"), QStringLiteral(":/vl.f.glsl"), true))
        return false;
    qDebug() << "glGetAttribLocation inVertexPos:" << m_vl.program->attributeLocation("inVertexPos");
    qDebug() << "glGetAttribLocation inTextCoordinate:"
             << m_vl.program->attributeLocation("inTextCoordinate");
    qDebug() << "ShaderProcessor:"
             << "Main Shader compile and link successfully.";
    return true;
}

bool ShaderProcessor::initializeCCShaderPrograms()
{
    return buildProgram(m_cc, "CC", QStringLiteral(":/colorConverter.v.glsl"),
                        QStringLiteral(":/colorConverter.f.glsl"), false);
}

bool ShaderProcessor::initializeBlurShaderPrograms()
{
    return buildProgram(m_blur, "Blur", QStringLiteral(":/blur.v.glsl"), QStringLiteral(":/blur.f.glsl"),
                        false);
}

bool ShaderProcessor::buildProgram(Pass& pass, const char* name, const QString& vertexFile,
                                   const QString& fragmentFile, bool bindAttributes)
{
    pass.program = new QOpenGLShaderProgram();
    if (!pass.program->create()) {
        qDebug().noquote() << "ShaderProcessor:"
                           << QStringLiteral("Could not instantiate %1 shaders program").arg(name);
        return false;
    }
    const std::pair<QOpenGLShader::ShaderType, const QString*> stages[] = {
        {QOpenGLShader::Vertex, &vertexFile}, {QOpenGLShader::Fragment, &fragmentFile}};
    for (const auto& stage : stages) {
        if (!pass.program->addShaderFromSourceFile(stage.first, *stage.second)) {
            const char* kind = stage.first == QOpenGLShader::Vertex ? "vertex" : "fragment";
            qDebug().noquote() << "ShaderProcessor:"
                               << QStringLiteral("Error when compiling %1 %2 shader:").arg(name, kind);
            qDebug().noquote() << pass.program->log();
            return false;
        }
    }
    if (bindAttributes) {
        pass.program->bindAttributeLocation("inVertexPos", 0);
        pass.program->bindAttributeLocation("inTextCoordinate", 1);
    }
    if (!pass.program->link()) {
        qDebug().noquote() << "ShaderProcessor:" << QStringLiteral("Error when linking %1 shader:").arg(name);
        qDebug().noquote() << pass.program->log();
        return false;
    }
    return true;
}

bool ShaderProcessor::resolveLocations(QOpenGLShaderProgram* program,
                                       const std::vector<std::pair<const char*, GLint*>>& names,
                                       int attributeCount)
{
    for (size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i].first;
        *names[i].second =
            int(i) < attributeCount ? program->attributeLocation(name) : program->uniformLocation(name);
        if (*names[i].second == -1) {
            qDebug().noquote() << "ShaderProcessor:"
                               << QStringLiteral("unable to resolve \"%1\" shader location").arg(name);
            return false;
        }
    }
    return true;
}

bool ShaderProcessor::resolveVLShaderLocations()
{
    if (!resolveLocations(m_vl.program,
                          {{"inVertexPos", &m_inVertexPos},
                           {"inTextCoordinate", &m_inTextCoordinate},
                           {"uniMatrix", &m_uniMatrix},
                           {"uniFrameTextureArray", &m_uniFrameTextureArray},
                           {"uniExposureArray", &m_uniExposureArray},
                           {"uniLiftGammaGainArray", &m_uniLiftGammaGainArray},
                           {"uniBallsArray", &m_uniBallsArray},
                           {"uniGrainMapArray", &m_uniGrainMapArray},
                           {"uniGrainCurveArray", &m_uniGrainCurveArray},
                           {"uniStockLUTArray", &m_uniStockLUTArray},
                           {"uniGrainAmount", &m_uniGrainAmount},
                           {"uniGrainColorfulness", &m_uniGrainColorfulness},
                           {"uniGrainOffset", &m_uniGrainOffset},
                           {"uniGrainSize", &m_uniGrainSize},
                           {"uniStockLUTAmount", &m_uniStockLUTAmount},
                           {"uniStockCurveAmount", &m_uniStockCurveAmount},
                           {"uniSaturation", &m_uniSaturation},
                           {"uniBlackAndWhite", &m_uniBlackAndWhite},
                           {"uniHistogramArray", &m_uniHistogramArray},
                           {"uniHistogramNeeded", &m_uniHistogramNeeded}},
                          2))
        return false;
    m_uniLinearTables = m_vl.program->uniformLocation("uniLinearTables");
    m_uniTableLines = m_vl.program->uniformLocation("uniTableLines");
    m_vl.program->bind();
    // The frame is on unit 0, each lookup on its own.
    m_vl.program->setUniformValue(m_uniFrameTextureArray, 0);
    for (const LookupTexture& lookup : m_lookups)
        m_vl.program->setUniformValue(*lookup.sampler, GLint(lookup.unit));
    m_vl.program->release();
    return true;
}

bool ShaderProcessor::resolveCCShaderLocations()
{
    return resolveLocations(m_cc.program,
                            {{"inCCVertexPos", &m_inCCVertexPos},
                             {"inCCTextCoordinate", &m_inCCTextCoordinate},
                             {"uniCCMatrix", &m_uniCCMatrix},
                             {"uniCCYUVMatrix", &m_uniCCYUVMatrix}},
                            2);
}

bool ShaderProcessor::resolveBlurShaderLocations()
{
    if (!resolveLocations(m_blur.program,
                          {{"inVertexPos", &m_blurInVertexPos},
                           {"inTextCoordinate", &m_blurInTextCoordinate},
                           {"uniMatrix", &m_blurUniMatrix},
                           {"uniVideoFrame", &m_uniVideoFrame},
                           {"uniBlurOffset", &m_uniBlurOffset},
                           {"uniBlurWeight", &m_uniBlurWeight}},
                          2))
        return false;
    m_blur.program->bind();
    m_blur.program->setUniformValue(m_uniVideoFrame, 0);
    m_blur.program->release();
    return true;
}

void ShaderProcessor::gradingTextureCoordinates(FitMethod fit, float sourceWidth, float sourceHeight,
                                                float outputWidth, float outputHeight, float* c)
{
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
    std::copy(std::begin(QuadPositions), std::end(QuadPositions), m_vl.vertices);
    gradingTextureCoordinates(fit, float(m_sourceWidth), float(m_sourceHeight), float(m_outputWidth),
                              float(m_outputHeight), m_vl.textureCoordinates);
    if (!initializeVertexData(m_vl, m_inVertexPos, m_inTextCoordinate, false))
        return false;
    qDebug() << "VL VAO id:" << m_vl.vertexArray->objectId();
    qDebug() << "VL Vertice VBO id:" << m_vl.vertexBuffer->bufferId();
    qDebug() << "VL Texture VBO id:" << m_vl.textureBuffer->bufferId();
    return true;
}

bool ShaderProcessor::initializeCCVAOandVBO()
{
    std::copy(std::begin(QuadPositions), std::end(QuadPositions), m_cc.vertices);
    std::copy(std::begin(ConverterCoordinates), std::end(ConverterCoordinates), m_cc.textureCoordinates);
    return initializeVertexData(m_cc, m_inCCVertexPos, m_inCCTextCoordinate, false);
}

bool ShaderProcessor::initializeBlurVAOandVBO()
{
    std::copy(std::begin(QuadPositions), std::end(QuadPositions), m_blur.vertices);
    std::copy(std::begin(BlurCoordinates), std::end(BlurCoordinates), m_blur.textureCoordinates);
    return initializeVertexData(m_blur, m_blurInVertexPos, m_blurInTextCoordinate, true);
}

bool ShaderProcessor::initializeVertexData(Pass& pass, GLint positionLocation, GLint coordinateLocation,
                                           bool blur)
{
    pass.program->bind();
    pass.vertexArray = new QOpenGLVertexArrayObject();
    if (!pass.vertexArray->create()) {
        qDebug() << "ShaderProcessor:"
                 << (blur ? "Could not instantiate blur VAO" : "Could not instantiate main VAO");
        return false;
    }
    pass.vertexArray->bind();
    const struct
    {
        QOpenGLBuffer** buffer;
        const float* data;
        GLint location;
        const char* failure;
    } buffers[] = {
        {&pass.vertexBuffer, pass.vertices, positionLocation,
         blur ? "Could not instantiate blur vertice VBO" : "Could not instantiate main vertice VBO"},
        {&pass.textureBuffer, pass.textureCoordinates, coordinateLocation,
         blur ? "Could not instantiate blur texture VBO" : "Could not instantiate main texture VBO"}};
    for (const auto& b : buffers) {
        *b.buffer = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
        if (!(*b.buffer)->create()) {
            qDebug() << "ShaderProcessor:" << b.failure;
            return false;
        }
        (*b.buffer)->setUsagePattern(QOpenGLBuffer::StaticDraw);
        (*b.buffer)->bind();
        (*b.buffer)->allocate(b.data, int(12 * sizeof(float)));
        pass.program->setAttributeBuffer(b.location, GL_FLOAT, 0, 2);
        pass.program->enableAttributeArray(b.location);
        (*b.buffer)->release();
    }
    pass.vertexArray->release();
    pass.program->release();
    return true;
}

GLint ShaderProcessor::activeSubroutineLocations(QOpenGLShaderProgram* program)
{
    GLint count = 0;
    glGetProgramStageiv(program->programId(), GL_FRAGMENT_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS,
                        &count);
    return count;
}

GLuint ShaderProcessor::subroutineIndex(QOpenGLShaderProgram* program, const char* name)
{
    const GLuint index = glGetSubroutineIndex(program->programId(), GL_FRAGMENT_SHADER, name);
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        qDebug() << "OpenGL error: " << error;
    return index;
}

bool ShaderProcessor::initializeVLSubroutines()
{
    debugVLSubroutines();
    m_vlSubroutineCount = activeSubroutineLocations(m_vl.program);
    m_toRGBA = subroutineIndex(m_vl.program, "toRGBA");
    m_toBGRA = subroutineIndex(m_vl.program, "toBGRA");
    m_toARGB = subroutineIndex(m_vl.program, "toARGB");
    const int entries = std::max(1, int(m_vlSubroutineCount));
    m_bypassSubroutines.reset(new GLuint[entries]);
    std::fill(m_bypassSubroutines.get(), m_bypassSubroutines.get() + entries, m_toRGBA);
    m_colorSelectionLocation =
        glGetSubroutineUniformLocation(m_vl.program->programId(), GL_FRAGMENT_SHADER, "colorSelection");
    return true;
}

bool ShaderProcessor::initializeCCSubroutines()
{
    m_ccSubroutineCount = activeSubroutineLocations(m_cc.program);
    m_convertComputerRGBToLimitedYUY2 = subroutineIndex(m_cc.program, "convertComputerRGBToLimitedYUY2");
    m_convertLimitedYUY2toComputerRGB = subroutineIndex(m_cc.program, "convertLimitedYUY2toComputerRGB");
    m_convertComputerRGBToFullYUY2 = subroutineIndex(m_cc.program, "convertComputerRGBToFullYUY2");
    m_convertFullYUY2toComputerRGB = subroutineIndex(m_cc.program, "convertFullYUY2toComputerRGB");
    return true;
}

bool ShaderProcessor::initializeBlurSubroutines()
{
    m_blurSubroutineCount = activeSubroutineLocations(m_blur.program);
    m_horizontalBlur = subroutineIndex(m_blur.program, "horizontalBlur");
    m_verticalBlur = subroutineIndex(m_blur.program, "verticalBlur");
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
    glGenTextures(LookupCount, m_lookupTextures);
    if (!m_grainMap)
        loadGrain(DefaultFilmStock.code, 1.0, false);
    loadLogConverter();
    computeLiftGammaGainTable();
    computeColorWheelsTable();
    for (int lookup = 0; lookup < LookupCount; ++lookup) {
        const GLenum target = m_lookups[lookup].target;
        glActiveTexture(GL_TEXTURE0 + m_lookups[lookup].unit);
        glBindTexture(target, m_lookupTextures[lookup]);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        if (target != GL_TEXTURE_1D)
            glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (target == GL_TEXTURE_3D)
            glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        QMutexLocker lock(&m_tableMutex);
        uploadLookup(lookup);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void ShaderProcessor::allocateTargetTexture(GLuint texture, GLint internalFormat, int width, int height,
                                            GLint filter, bool wrap)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool ShaderProcessor::initializeBlurTextures()
{
    glGenTextures(2, m_blurTextures);
    // A texel each until a blur is drawn: most gauges never blur, and two float frames are
    // 66 MB at 1080p.
    for (GLuint texture : m_blurTextures)
        allocateTargetTexture(texture, GL_RGBA32F, 1, 1, GL_LINEAR, true);
    return true;
}

void ShaderProcessor::sizeBlurTextures()
{
    if (m_blurTexturesSized)
        return;
    m_blurTexturesSized = true;
    // On the free unit: unit 0 holds the frame the blur reads.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE7);
    for (GLuint texture : m_blurTextures)
        // With alpha: software GL draws and samples 16-byte texels much faster than 12-byte ones.
        allocateTargetTexture(texture, GL_RGBA32F, int(m_sourceWidth), int(m_sourceHeight), GL_LINEAR, true);
    glActiveTexture(GLenum(active));
}

bool ShaderProcessor::checkFramebuffer(const char* failure)
{
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        qDebug() << "ShaderProcessor:" << failure;
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool ShaderProcessor::initializeBlurFBO()
{
    glGenFramebuffers(1, &m_blurFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_blurFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_blurTextures[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, m_blurTextures[1], 0);
    return checkFramebuffer("Blur FBO aren't complete");
}

bool ShaderProcessor::initializeHistogramTextureAndFBO()
{
    glGenTextures(1, &m_histogramTexture);
    allocateTargetTexture(m_histogramTexture, GL_RGB32F, HistogramWidth, HistogramHeight, GL_NEAREST, false);
    glGenFramebuffers(1, &m_histogramFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_histogramFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_histogramTexture, 0);
    return checkFramebuffer("Histogram FBO aren't complete");
}

// ---- Passes

void ShaderProcessor::saveTarget(SavedTarget& target)
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &target.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, target.viewport);
}

void ShaderProcessor::restoreTarget(const SavedTarget& target)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target.readFramebuffer));
    glViewport(target.viewport[0], target.viewport[1], target.viewport[2], target.viewport[3]);
}

void ShaderProcessor::render(uint32_t mode, uint32_t colorSelection, const QMatrix4x4* matrix)
{
    m_mode = mode;
    if (mode != Grading) {
        bindColorConverter(matrix);
        return;
    }
    const bool blur = m_blurAmount > 0.0f && !m_bypass;
    // The caller's target is bound now and drawn into after this call: the off-screen passes
    // must leave it as they found it.
    SavedTarget target;
    if (blur || m_histogramOut)
        saveTarget(target);
    if (blur) {
        blurPass();
        blurPass();
    }
    if (m_histogramOut) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_histogramFramebuffer);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, HistogramWidth, HistogramHeight);
        histogramPass(matrix, m_readBackA, true);
        if (m_histogramBeforeLevels) {
            m_histogramBeforeLevels = false;
            histogramPass(matrix, m_readBackB, false);
            m_histogramBeforeLevels = true;
        }
    }
    if (blur || m_histogramOut)
        restoreTarget(target);
    if (m_histogramOut)
        computeHistogram();
    bindGradingProgram(colorSelection, matrix);
}

void ShaderProcessor::release()
{
    Pass* pass =
        m_mode == Grading ? &m_vl : (m_mode >= LimitedYUY2ToRGB && m_mode <= RGBToFullYUY2 ? &m_cc : nullptr);
    if (!pass || !pass->program)
        return;
    pass->vertexArray->release();
    pass->program->release();
}

void ShaderProcessor::setDrawMatrix(const QMatrix4x4& matrix)
{
    // Every variant of the grading program has the matrix at the same location.
    if (m_mode == Grading && m_vl.program)
        glUniformMatrix4fv(m_uniMatrix, 1, GL_FALSE, matrix.constData());
}

ShaderProcessor::ConverterVariant* ShaderProcessor::converterVariant(bool toRGB)
{
    ConverterVariant& variant = m_ccVariants[toRGB ? 0 : 1];
    if (variant.tried)
        return variant.program ? &variant : nullptr;
    variant.tried = true;
    std::unique_ptr<QOpenGLShaderProgram> program =
        linkVariant("a one-way colour converter", QStringLiteral(":/colorConverter.v.glsl"),
                    sourceWithDefines(QStringLiteral(":/colorConverter.f.glsl"),
                                      {toRGB ? "VL_YUY2_TO_RGB" : "VL_RGB_TO_YUY2"}),
                    {{"inCCVertexPos", m_inCCVertexPos}, {"inCCTextCoordinate", m_inCCTextCoordinate}});
    if (!program)
        return nullptr;
    variant.matrix = program->uniformLocation("uniCCMatrix");
    variant.yuvMatrix = program->uniformLocation("uniCCYUVMatrix");
    const GLuint id = program->programId();
    variant.limited =
        glGetSubroutineIndex(id, GL_FRAGMENT_SHADER,
                             toRGB ? "convertLimitedYUY2toComputerRGB" : "convertComputerRGBToLimitedYUY2");
    variant.full = glGetSubroutineIndex(
        id, GL_FRAGMENT_SHADER, toRGB ? "convertFullYUY2toComputerRGB" : "convertComputerRGBToFullYUY2");
    if (variant.matrix < 0 || variant.yuvMatrix < 0 || variant.limited == GL_INVALID_INDEX ||
        variant.full == GL_INVALID_INDEX || activeSubroutineLocations(program.get()) != m_ccSubroutineCount) {
        qWarning() << "ShaderProcessor: a one-way colour converter lacks the full one's inputs";
        return nullptr;
    }
    variant.program = std::move(program);
    return &variant;
}

void ShaderProcessor::bindColorConverter(const QMatrix4x4* matrix)
{
    const bool toRGB = m_mode == LimitedYUY2ToRGB || m_mode == FullYUY2ToRGB;
    const bool limited = m_mode == LimitedYUY2ToRGB || m_mode == RGBToLimitedYUY2;
    ConverterVariant* variant =
        m_mode >= LimitedYUY2ToRGB && m_mode <= RGBToFullYUY2 ? converterVariant(toRGB) : nullptr;
    const QMatrix3x3 yuv = yuvMatrix(toRGB ? m_sourceMatrix : m_outputMatrix, toRGB);
    if (variant) {
        variant->program->bind();
        m_cc.vertexArray->bind();
        variant->program->setUniformValue(variant->matrix, matrix ? *matrix : m_defaultMatrix);
        variant->program->setUniformValue(variant->yuvMatrix, yuv);
        const GLuint index = limited ? variant->limited : variant->full;
        glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &index);
        return;
    }
    m_cc.program->bind();
    m_cc.vertexArray->bind();
    m_cc.program->setUniformValue(m_uniCCMatrix, matrix ? *matrix : m_defaultMatrix);
    m_cc.program->setUniformValue(m_uniCCYUVMatrix, yuv);
    GLuint index = GL_INVALID_INDEX;
    switch (m_mode) {
    case LimitedYUY2ToRGB:
        index = m_convertLimitedYUY2toComputerRGB;
        break;
    case RGBToLimitedYUY2:
        index = m_convertComputerRGBToLimitedYUY2;
        break;
    case FullYUY2ToRGB:
        index = m_convertFullYUY2toComputerRGB;
        break;
    case RGBToFullYUY2:
        index = m_convertComputerRGBToFullYUY2;
        break;
    default:
        return;
    }
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &index);
}

GLuint ShaderProcessor::selectionIndex(uint32_t colorSelection) const
{
    return colorSelection == ARGB ? m_toARGB : (colorSelection == BGRA ? m_toBGRA : m_toRGBA);
}

void ShaderProcessor::bindGradingProgram(uint32_t colorSelection, const QMatrix4x4* matrix)
{
    // The tables first: what they hold decides which variant grades.
    bindTextures();
    bindGradingVariant();
    m_vl.vertexArray->bind();
    m_vl.program->setUniformValue(m_uniMatrix, matrix ? *matrix : m_defaultMatrix);
    m_colorSelection = colorSelection == AnySelection ? RGBA : colorSelection;
    setGradingUniforms();
    if (!m_bypass) {
        m_vl.program->setUniformValue(m_uniHistogramNeeded, 1);
        glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, m_vlSubroutineCount, currentSubroutines());
        return;
    }
    // Every pass sets the bypass selection: the histogram pass may have left another one.
    if (m_colorSelectionLocation >= 0 && m_colorSelectionLocation < m_vlSubroutineCount)
        m_bypassSubroutines[m_colorSelectionLocation] = selectionIndex(m_colorSelection);
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, m_vlSubroutineCount, m_bypassSubroutines.get());
    m_vl.program->setUniformValue(m_uniHistogramNeeded, -1);
}

void ShaderProcessor::histogramPass(const QMatrix4x4* matrix, std::vector<uint8_t>& readBack,
                                    bool overrideLevels)
{
    // The tables first: what they hold decides which variant grades.
    bindTextures();
    bindGradingVariant();
    m_vl.vertexArray->bind();
    m_vl.program->setUniformValue(m_uniMatrix, matrix ? *matrix : m_defaultMatrix);
    m_colorSelection = RGBA;
    setGradingUniforms();
    if (m_bypass) {
        if (m_colorSelectionLocation >= 0 && m_colorSelectionLocation < m_vlSubroutineCount)
            m_bypassSubroutines[m_colorSelectionLocation] = m_toRGBA;
        glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, m_vlSubroutineCount, m_bypassSubroutines.get());
        m_vl.program->setUniformValue(m_uniHistogramNeeded, -1);
    } else {
        m_vl.program->setUniformValue(m_uniHistogramNeeded, 1);
        glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, m_vlSubroutineCount, currentSubroutines());
    }
    if (overrideLevels)
        m_vl.program->setUniformValue(m_uniHistogramNeeded, m_histogramBeforeLevels ? -1 : 1);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    release();
    glBindTexture(GL_TEXTURE_2D, m_histogramTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint* ShaderProcessor::currentSubroutines()
{
    if (m_bypass)
        return m_bypassSubroutines.get();
    const GLint count = activeSubroutineLocations(m_vl.program);
    if (!m_normalSubroutines) {
        const int entries = std::max(1, int(count));
        m_normalSubroutines.reset(new GLuint[entries]);
        std::fill(m_normalSubroutines.get(), m_normalSubroutines.get() + entries, m_toRGBA);
    }
    if (m_colorSelectionLocation >= 0 && m_colorSelectionLocation < count && m_colorSelection <= BGRA)
        m_normalSubroutines[m_colorSelectionLocation] = selectionIndex(m_colorSelection);
    return m_normalSubroutines.get();
}

void ShaderProcessor::setGradingUniforms()
{
    QOpenGLShaderProgram* p = m_vl.program;
    if (m_bypass) {
        p->setUniformValue(m_uniStockLUTAmount, 0.0f);
        p->setUniformValue(m_uniStockCurveAmount, 0.0f);
        p->setUniformValue(m_uniGrainAmount, 0.0f);
    } else {
        p->setUniformValue(m_uniStockLUTAmount, m_lutLoaded ? m_lutAmount : 0.0f);
        p->setUniformValue(m_uniStockCurveAmount, m_curveAmount);
        moveGrain();
        // Without a grain map the texture holds nothing to add.
        p->setUniformValue(m_uniGrainAmount, m_grainMap ? m_grainAmount : 0.0f);
    }
    p->setUniformValue(m_uniGrainColorfulness, GrainColorfulness);
    p->setUniformValue(m_uniGrainOffset, m_grainOffset[0], m_grainOffset[1]);
    p->setUniformValueArray(m_uniGrainSize, m_grainMapSize, 2);
    p->setUniformValue(m_uniSaturation, m_bypass ? m_bypassSaturationMatrix : m_saturationMatrix);
    p->setUniformValue(m_uniBlackAndWhite,
                       !m_bypass && m_blackAndWhite == 1 ? m_blackAndWhiteMatrix : m_identityMatrix);
    int linear = 0;
    GLfloat lines[8] = {};
    int line = 0;
    for (Lookup lookup : {ExposureLookup, LiftGammaGainLookup, WheelsLookup, LevelsLookup}) {
        if (m_lookups[lookup].linear) {
            linear |= 1 << line;
            lines[2 * line] = m_lookups[lookup].line[0];
            lines[2 * line + 1] = m_lookups[lookup].line[1];
        }
        ++line;
    }
    glUniform1i(m_uniLinearTables, linear);
    glUniform2fv(m_uniTableLines, 4, lines);
}

void ShaderProcessor::moveGrain()
{
    if (!(m_grainAmount > 0.0f) || !(m_grainAnimated || m_jitterRequested))
        return;
    const uint32_t width = m_outputWidth, height = m_outputHeight;
    // An output under 2 pixels on a side has no room to move the grain in.
    if ((width >> 1) && (height >> 1)) {
        m_grainOffset[0] =
            float(((width >> 2) + uint32_t(rand()) % (width >> 1) + uint32_t(int(m_grainOffset[0]))) % width);
        m_grainOffset[1] = float(
            ((height >> 2) + uint32_t(rand()) % (height >> 1) + uint32_t(int(m_grainOffset[1]))) % height);
    }
    m_jitterRequested = false;
}

void ShaderProcessor::bindTextures()
{
    for (int lookup = 0; lookup < LookupCount; ++lookup) {
        glActiveTexture(GL_TEXTURE0 + m_lookups[lookup].unit);
        glBindTexture(m_lookups[lookup].target, m_lookupTextures[lookup]);
        if (m_lookups[lookup].dirty) {
            QMutexLocker lock(&m_tableMutex);
            uploadLookup(lookup);
        }
    }
}

int ShaderProcessor::variantSwitches() const
{
    int switches = 0;
    const float lutAmount = m_bypass || !m_lutLoaded ? 0.0f : m_lutAmount;
    if (lutAmount == 0.0f)
        switches |= SkipStock;
    if (m_bypass || m_curveAmount == 1.0f)
        switches |= SkipStockCurve;
    if (m_bypass || !m_grainMap || m_grainAmount == 0.0f)
        switches |= SkipGrain;
    if (m_bypass || m_blackAndWhite != 1)
        switches |= SkipBlackAndWhite;
    const std::pair<Lookup, int> lines[] = {{ExposureLookup, LineExposure},
                                            {LiftGammaGainLookup, LineLiftGammaGain},
                                            {WheelsLookup, LineWheels},
                                            {LevelsLookup, LineLevels}};
    for (const auto& line : lines) {
        if (m_lookups[line.first].linear)
            switches |= line.second;
    }
    return switches;
}

QOpenGLShaderProgram* ShaderProcessor::buildVariant(int switches)
{
    std::unique_ptr<QOpenGLShaderProgram> program =
        linkVariant("a variant of the grading program", QStringLiteral(":/vl.v.glsl"),
                    variantSource(QStringLiteral(":/vl.f.glsl"), switches),
                    {{"inVertexPos", 0}, {"inTextCoordinate", 1}});
    if (!program)
        return nullptr;
    // The variant must read its subroutine as the full program does, or it is not used.
    if (glGetSubroutineIndex(program->programId(), GL_FRAGMENT_SHADER, "toBGRA") != m_toBGRA) {
        qWarning() << "ShaderProcessor: a variant of the grading program reads its subroutine elsewhere";
        return nullptr;
    }
    // The samplers left in the variant read their units; the others are not there to set.
    program->bind();
    program->setUniformValue(m_uniFrameTextureArray, 0);
    const char* const samplers[LookupCount] = {
        "uniGrainMapArray", "uniGrainCurveArray",    "uniStockLUTArray", "uniHistogramArray",
        "uniExposureArray", "uniLiftGammaGainArray", "uniBallsArray"};
    for (int lookup = 0; lookup < LookupCount; ++lookup) {
        if (program->uniformLocation(samplers[lookup]) >= 0)
            program->setUniformValue(*m_lookups[lookup].sampler, GLint(m_lookups[lookup].unit));
    }
    program->release();
    QOpenGLShaderProgram* built = program.get();
    m_vlVariants[switches] = std::move(program);
    return built;
}

void ShaderProcessor::bindGradingVariant()
{
    const int switches = variantSwitches();
    QOpenGLShaderProgram* program = m_vl.program;
    if (switches != 0) {
        const auto found = m_vlVariants.find(switches);
        // A variant that failed is remembered as null: the full program grades instead.
        QOpenGLShaderProgram* variant =
            found != m_vlVariants.end() ? found->second.get() : buildVariant(switches);
        if (found == m_vlVariants.end() && !variant)
            m_vlVariants[switches] = nullptr;
        if (variant)
            program = variant;
    }
    program->bind();
}

void ShaderProcessor::uploadLookup(int lookup)
{
    LookupTexture& texture = m_lookups[lookup];
    texture.linear = texture.upload(texture.internalFormat, texture.line);
    texture.dirty = false;
}

void ShaderProcessor::blurPass()
{
    sizeBlurTextures();
    glBindFramebuffer(GL_FRAMEBUFFER, m_blurFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    m_blur.program->bind();
    m_blur.vertexArray->bind();
    m_blur.program->setUniformValue(m_blurUniMatrix, m_defaultMatrix);
    m_blur.program->setUniformValueArray(m_uniBlurOffset, m_blurOffsets, 2, 1);
    m_blur.program->setUniformValueArray(m_uniBlurWeight, m_blurWeights, 3, 1);
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &m_horizontalBlur);
    glViewport(0, 0, GLsizei(m_sourceWidth), GLsizei(m_sourceHeight));
    // The input is on unit 0 whichever unit the last pass left active.
    glActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glDrawBuffer(GL_COLOR_ATTACHMENT1);
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &m_verticalBlur);
    glBindTexture(GL_TEXTURE_2D, m_blurTextures[0]);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    m_blur.vertexArray->release();
    m_blur.program->release();
    glBindTexture(GL_TEXTURE_2D, m_blurTextures[1]);
}

void ShaderProcessor::computeHistogram()
{
    {
        QMutexLocker lock(&m_histogramMutex);
        std::memset(m_histogramCounts, 0, sizeof(m_histogramCounts));
        const size_t pixels = size_t(HistogramWidth) * HistogramHeight;
        const uint8_t* a = m_readBackA.data();
        for (size_t p = 0; p < pixels; ++p) {
            for (int c = 0; c < 3; ++c)
                ++m_histogramCounts[c][a[p * 4 + c]];
        }
        // Before levels, the end bins show what the levels clip: they count the levelled picture.
        if (m_histogramBeforeLevels) {
            const uint8_t* b = m_readBackB.data();
            for (int c = 0; c < 3; ++c)
                m_histogramCounts[c][0] = m_histogramCounts[c][255] = 0;
            for (size_t p = 0; p < pixels; ++p) {
                for (int c = 0; c < 3; ++c) {
                    if (b[p * 4 + c] == 0)
                        ++m_histogramCounts[c][0];
                    else if (b[p * 4 + c] == 255)
                        ++m_histogramCounts[c][255];
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                const uint32_t value = uint32_t(float(m_histogramCounts[c][i]) * HistogramScale);
                m_histogramOut[c][2 * i] = value;
                m_histogramOut[c][2 * i + 1] = value;
            }
        }
    }
    emit histogramDataReady();
}

QImage* ShaderProcessor::currentFrameImage() const
{
    QImage* image = new QImage(HistogramWidth, HistogramHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < HistogramHeight; ++y)
        std::memcpy(image->scanLine(y), m_readBackA.data() + size_t(y) * HistogramWidth * 4,
                    HistogramWidth * 4);
    return image;
}

// ---- Grade changes

bool ShaderProcessor::applySettings(const ClipSettings* settings)
{
    if (!settings)
        return false;
    // A stock that cannot be loaded keeps the previous LUT, but the rest of the grade is still
    // this clip's: the old clip's controls must not stay on screen.
    const bool stockLoaded =
        loadStock(settings->getStockName().toStdString(), int32_t(settings->getSourceType()),
                  double(settings->getGrainScale(settings->getGrainScaleName())));
    m_lutAmount = float(settings->getStockLUTAmount()) / 100.0f;
    m_curveAmount = float(settings->getStockCurveAmount()) / 100.0f;
    m_grainAmount = float(settings->getGrainAmount()) / 100.0f;
    setExposureAndTemperature(settings->getExposure(), settings->getKelvin());
    for (int wheel = 0; wheel < 3; ++wheel) {
        const ColorWheelData& data =
            wheel == 0 ? settings->getLow() : (wheel == 1 ? settings->getMid() : settings->getHigh());
        setColorWheel(wheel, data);
    }
    setLift(settings->getLift());
    setGamma(settings->getGamma());
    setGain(settings->getGain());
    setSaturation(settings->getSaturation());
    setLevels(settings->getHistogramSliderData());
    setBypass(settings->getOriginal());
    return stockLoaded;
}

bool ShaderProcessor::loadStock(std::string stockCode, int32_t profileId, double sizeFactor)
{
    const FilmStockHelper* stocks = FilmStockHelper::instance();
    std::unique_ptr<QByteArray> transform(stocks->readProfileTransform(stockCode, profileId));
    float* buffer = nullptr;
    if (transform && FilmStockHelper::payloadSize(*transform) >= FilmStockHelper::LutBytes) {
        buffer = static_cast<float*>(malloc(FilmStockHelper::LutBytes));
        if (buffer)
            std::memcpy(buffer, transform->constData(), FilmStockHelper::LutBytes);
    } else {
        buffer = stocks->readStockLUT(stockCode, profileId);
        if (!buffer) {
            qWarning() << "No stock LUT or camera-profile transform for stock" << stockCode.c_str()
                       << "and camera profile" << profileId;
            return false;
        }
    }
    // A failed copy keeps the LUT there is: an empty one would turn the picture black.
    if (!buffer)
        return false;
    {
        QMutexLocker lock(&m_tableMutex);
        free(m_lutBuffer);
        m_lutBuffer = buffer;
    }
    m_lutLoaded = true;
    updateBlackAndWhite(stockCode);
    markDirty(StockLUTLookup);
    if (sizeFactor == -1.0)
        loadGrain(stockCode, double(m_grainSizeFactor), true);
    else
        loadGrain(stockCode, sizeFactor, false);
    return true;
}

void ShaderProcessor::loadGrain(const std::string& stockCode, double sizeFactor, bool keepMap)
{
    m_grainSizeFactor = float(sizeFactor);
    if (sizeFactor < 2.0) {
        m_blurAmount = 0.0f;
    } else {
        // Any other large factor is no gauge of the table: the blur stays as it was.
        const QString gauge = ClipSettings::grainScaleName(sizeFactor);
        for (const GaugeBlur& blur : GaugeBlurs) {
            if (gauge == QLatin1String(blur.gauge))
                m_blurAmount = blur.amount;
        }
    }
    computeBlurWeights();
    if (!m_outputWidth || !m_outputHeight)
        return;
    int width = int(double(m_outputWidth) * sizeFactor);
    int height = int(double(m_outputHeight) * sizeFactor);
    std::string plate = "CP35";
    if (width >= 5501) {
        plate = "CP8";
        width = int(width / 4.0);
        height = int(height / 4.0);
    } else if (width >= 2801) {
        plate = "CP16";
        width = int(width / 2.0);
        height = int(height / 2.0);
    }
    GrainCurve* curve = nullptr;
    GrainMap* map;
    {
        QMutexLocker lock(&m_tableMutex);
        map = GrainMapCache::instance()->getGrainMap(plate, stockCode, width, height, &curve);
    }
    if (!map)
        return;
    if (!keepMap || map != m_grainMap)
        markDirty(GrainMapLookup);
    m_grainMap = map;
    m_grainCurve = curve;
    m_grainMapSize[0] = int32_t(map->width());
    m_grainMapSize[1] = int32_t(map->height());
    markDirty(GrainCurveLookup);
}

void ShaderProcessor::updateBlackAndWhite(const std::string& stockCode)
{
    m_blackAndWhite = FilmStockHelper::isBlackAndWhite(stockCode) ? 1 : 0;
}

void ShaderProcessor::loadLogConverter()
{
    if (m_logConverter)
        return;
    m_exposureNeutral = false;
    m_logConverter.reset(new LogConverter());
    std::unique_ptr<QString> root(FilmStockHelper::instance()->dataRootPath());
    if (!root) {
        qWarning() << "No film data root: exposure and colour temperature have no effect";
        return;
    }
    if (!m_logConverter->readTables(*root + QStringLiteral("/Resources/")))
        return;
    QMutexLocker lock(&m_tableMutex);
    buildExposureTable(*m_logConverter, 0.0f, 0.0f, m_exposureTable);
}

void ShaderProcessor::setExposureAndTemperature(float exposure, float kelvin)
{
    const bool neutral = exposure == 0.0f && kelvin == 5600.0f;
    if (neutral && m_exposureNeutral)
        return;
    m_exposureNeutral = neutral;
    loadLogConverter();
    if (m_logConverter->hasLogToCV()) {
        QMutexLocker lock(&m_tableMutex);
        buildExposureTable(*m_logConverter, exposure, kelvin - 5600.0f, m_exposureTable);
    }
    markDirty(ExposureLookup);
}

void ShaderProcessor::setStockLUTAmount(int percent)
{
    m_lutAmount = float(percent) / 100.0f;
}

void ShaderProcessor::setStockCurveAmount(int percent)
{
    m_curveAmount = float(percent) / 100.0f;
}

void ShaderProcessor::setGrainAmount(int percent)
{
    m_grainAmount = float(percent) / 100.0f;
}

void ShaderProcessor::setSaturation(float saturation)
{
    m_saturation = saturation;
    computeSaturationMatrix();
}

void ShaderProcessor::setLift(float lift)
{
    m_lift = lift;
    computeLiftGammaGainTable();
}

void ShaderProcessor::setGamma(float gamma)
{
    m_gamma = gamma;
    computeLiftGammaGainTable();
}

void ShaderProcessor::setGain(float gain)
{
    m_gain = gain;
    computeLiftGammaGainTable();
}

void ShaderProcessor::setColorWheel(int wheel, ColorWheelData data)
{
    if (wheel == 0)
        m_lowWheel = data;
    else if (wheel == 1)
        m_midWheel = data;
    else if (wheel == 2)
        m_highWheel = data;
    else
        return;
    computeColorWheelsTable();
}

void ShaderProcessor::setLevels(HistogramSliderData levels)
{
    m_black = levels.black;
    m_mid = levels.mid;
    m_white = levels.white;
    computeLevelsTable();
}

void ShaderProcessor::setBypass(bool bypass)
{
    m_bypass = bypass;
    for (int lookup = 0; lookup < LookupCount; ++lookup) {
        if (m_lookups[lookup].followsBypass)
            m_lookups[lookup].dirty = true;
    }
}

void ShaderProcessor::setGrainAnimated(bool animated)
{
    m_grainAnimated = animated;
    if (!animated)
        m_jitterRequested = true;
}

void ShaderProcessor::setHistogramBeforeLevels(bool beforeLevels)
{
    m_histogramBeforeLevels = beforeLevels;
}

void ShaderProcessor::computeLiftGammaGainTable()
{
    QMutexLocker lock(&m_tableMutex);
    buildLiftGammaGainTable(m_lift, m_gamma, m_gain, m_liftGammaGainTable);
    markDirty(LiftGammaGainLookup);
}

void ShaderProcessor::computeColorWheelsTable()
{
    QMutexLocker lock(&m_tableMutex);
    buildColorWheelsTable(m_wheelParameters, float(m_lowWheel.theta), float(m_lowWheel.radius),
                          float(m_midWheel.theta), float(m_midWheel.radius), float(m_highWheel.theta),
                          float(m_highWheel.radius), 1.0f, m_wheelColours, m_wheelsTable);
    markDirty(WheelsLookup);
}

void ShaderProcessor::computeSaturationMatrix()
{
    m_saturationMatrix = buildSaturationMatrix(m_saturation);
}

void ShaderProcessor::computeLevelsTable()
{
    buildLevelsCurve(m_black, m_mid, m_white, m_levelsCurve);
    QMutexLocker lock(&m_tableMutex);
    levelsTableFromCurve(m_levelsCurve, m_levelsTable);
    markDirty(LevelsLookup);
}

void ShaderProcessor::computeBlurWeights()
{
    buildBlurWeights(m_outputWidth, m_blurAmount, m_blurWeights);
}

} // namespace Velora
