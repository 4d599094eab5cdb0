#pragma once

#include "film/GradingTables.h"
#include "gpu/FitMethod.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QMatrix4x4>
#include <QMutex>
#include <QObject>
#include <QOpenGLFunctions_4_0_Core>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QOpenGLBuffer;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace Velora {

class ClipSettings;
class GrainCurve;
class GrainMap;
class LogConverter;
class SequenceItem;

// The GPU grading pipeline of one OpenGL context: colour conversion between packed YUY2 and
// RGB, the grade with its optional blur, and the histogram of the graded frame. The grade's
// lookup tables are built on the CPU and uploaded when they changed. One thread uses a
// processor; the table mutex only keeps the tables whole while they are uploaded.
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

    static constexpr int HistogramWidth = 512;
    static constexpr int HistogramHeight = 256;
    static constexpr int HistogramBins = 512;
    static constexpr int LutSize = 64;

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

    bool applySettings(const ClipSettings* settings);
    // sizeFactor -1.0 keeps the current grain size.
    bool loadStock(std::string stockCode, int32_t profileId, double sizeFactor);
    void setExposureAndTemperature(float exposure, float kelvin);
    void setStockLUTAmount(int percent);
    void setStockCurveAmount(int percent);
    void setGrainAmount(int percent);
    void setSaturation(float saturation);
    void setLift(float lift);
    void setGamma(float gamma);
    void setGain(float gain);
    // wheel 0 low, 1 mid, 2 high.
    void setColorWheel(int wheel, ColorWheelData data);
    void setLevels(HistogramSliderData levels);
    void setBypass(bool bypass);
    void setGrainAnimated(bool animated);
    void setHistogramBeforeLevels(bool beforeLevels);

    bool isBypassed() const { return m_bypass; }
    float blurAmount() const { return m_blurAmount; }
    QPointF grainOffset() const { return QPointF(m_grainOffset[0], m_grainOffset[1]); }
    QSize grainMapSize() const { return QSize(m_grainMapSize[0], m_grainMapSize[1]); }
    const GrainMap* grainMap() const { return m_grainMap; }
    const GrainCurve* grainCurve() const { return m_grainCurve; }

    // The grading quad's texture coordinates (six vertices of u, v) for a fit method.
    static void gradingTextureCoordinates(FitMethod fit, float sourceWidth, float sourceHeight,
                                          float outputWidth, float outputHeight, float* coordinates);

Q_SIGNALS:
    void histogramDataReady();

private:
    // One program with its quad.
    struct Pass
    {
        QOpenGLShaderProgram* program = nullptr;
        QOpenGLVertexArrayObject* vertexArray = nullptr;
        QOpenGLBuffer* vertexBuffer = nullptr;
        float vertices[12] = {};
        QOpenGLBuffer* textureBuffer = nullptr;
        float textureCoordinates[12] = {};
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
    // The lookup textures, in the order they are bound (m_lookups).
    enum Lookup
    {
        GrainMapLookup,
        GrainCurveLookup,
        StockLUTLookup,
        LevelsLookup,
        ExposureLookup,
        LiftGammaGainLookup,
        WheelsLookup,
        LookupCount
    };
    // One lookup texture: where it is bound, how it is stored, which sampler reads it, whether
    // its table changed since the last upload, and the upload of the whole table.
    struct LookupTexture
    {
        GLenum target;
        GLenum unit;
        GLint internalFormat;
        GLint* sampler;
        // The table has a neutral copy, uploaded instead while bypass is on.
        bool followsBypass;
        // Uploads the table; true when its entries lie on a straight line, from line[0] to line[1].
        std::function<bool(GLint internalFormat, float* line)> upload;
        bool dirty;
        bool linear;
        float line[2];
    };
    struct SavedTarget
    {
        GLint drawFramebuffer = 0;
        GLint readFramebuffer = 0;
        GLint viewport[4] = {};
    };

    void initializeDefaults();
    void initializeLookups();
    void loadLogConverter();
    void loadGrain(const std::string& stockCode, double sizeFactor, bool keepMap);
    void updateBlackAndWhite(const std::string& stockCode);
    void computeLiftGammaGainTable();
    void computeColorWheelsTable();
    void computeSaturationMatrix();
    void computeLevelsTable();
    void computeBlurWeights();

    bool initializeVLShaderPrograms();
    bool initializeCCShaderPrograms();
    bool initializeBlurShaderPrograms();
    bool buildProgram(Pass& pass, const char* name, const QString& vertexFile, const QString& fragmentFile,
                      bool bindAttributes);
    bool resolveVLShaderLocations();
    bool resolveCCShaderLocations();
    bool resolveBlurShaderLocations();
    bool resolveLocations(QOpenGLShaderProgram* program,
                          const std::vector<std::pair<const char*, GLint*>>& names, int attributeCount);
    bool initializeVLVAOandVBO(FitMethod fit);
    bool initializeCCVAOandVBO();
    bool initializeBlurVAOandVBO();
    bool initializeVertexData(Pass& pass, GLint positionLocation, GLint coordinateLocation, bool blur);
    bool initializeVLSubroutines();
    bool initializeCCSubroutines();
    bool initializeBlurSubroutines();
    GLint activeSubroutineLocations(QOpenGLShaderProgram* program);
    GLuint subroutineIndex(QOpenGLShaderProgram* program, const char* name);
    void debugVLSubroutines();
    bool initializeTextures();
    bool initializeBlurTextures();
    bool initializeBlurFBO();
    bool initializeHistogramTextureAndFBO();
    void allocateTargetTexture(GLuint texture, GLint internalFormat, int width, int height, GLint filter,
                               bool wrap);
    bool checkFramebuffer(const char* failure);

    void saveTarget(SavedTarget& target);
    void restoreTarget(const SavedTarget& target);
    void bindColorConverter(const QMatrix4x4* matrix);
    // The one-direction converter, to RGB or to YUY2; null when it cannot be built.
    ConverterVariant* converterVariant(bool toRGB);
    void bindGradingProgram(uint32_t colorSelection, const QMatrix4x4* matrix);
    void histogramPass(const QMatrix4x4* matrix, std::vector<uint8_t>& readBack, bool overrideLevels);
    GLuint* currentSubroutines();
    GLuint selectionIndex(uint32_t colorSelection) const;
    void setGradingUniforms();
    void moveGrain();
    void bindTextures();
    void uploadLookup(int lookup);
    // Gives the blur textures the source size the first time a blur is drawn.
    void sizeBlurTextures();
    // Binds the grading program, or its variant for what the grade leaves out.
    void bindGradingVariant();
    int variantSwitches() const;
    QOpenGLShaderProgram* buildVariant(int switches);
    void markDirty(Lookup lookup) { m_lookups[lookup].dirty = true; }
    void blurPass();
    void computeHistogram();

    QOpenGLContext* m_context;

    uint32_t m_sourceWidth;
    uint32_t m_sourceHeight;
    uint32_t m_outputWidth;
    uint32_t m_outputHeight;

    Pass m_vl;
    GLint m_inVertexPos, m_inTextCoordinate, m_uniMatrix, m_uniFrameTextureArray, m_uniGrainMapArray,
        m_uniStockLUTArray, m_uniStockLUTAmount, m_uniGrainCurveArray, m_uniStockCurveAmount,
        m_uniGrainOffset, m_uniGrainSize, m_uniGrainAmount, m_uniGrainColorfulness, m_uniHistogramArray,
        m_uniHistogramNeeded, m_uniExposureArray, m_uniSaturation, m_uniBlackAndWhite,
        m_uniLiftGammaGainArray, m_uniBallsArray;
    // The tables that lie on a straight line, whose stages need no lookup.
    GLint m_uniLinearTables, m_uniTableLines;
    // Variants of the grading program without the stages that are inert for the grade (the
    // VL_SKIP_ and VL_LINE_ switches of the grading shader), by their set of switches.
    std::map<int, std::unique_ptr<QOpenGLShaderProgram>> m_vlVariants;
    GLint m_vlSubroutineCount;
    GLuint m_toRGBA, m_toARGB, m_toBGRA;
    GLint m_colorSelectionLocation;

    GLuint m_lookupTextures[LookupCount];
    LookupTexture m_lookups[LookupCount];

    Pass m_cc;
    GLint m_inCCVertexPos, m_inCCTextCoordinate, m_uniCCMatrix, m_uniCCYUVMatrix;
    int m_sourceMatrix = 1;
    int m_outputMatrix = 1;
    GLint m_ccSubroutineCount;
    GLuint m_convertLimitedYUY2toComputerRGB, m_convertComputerRGBToLimitedYUY2,
        m_convertFullYUY2toComputerRGB, m_convertComputerRGBToFullYUY2;
    // The converter built for one direction (VL_YUY2_TO_RGB, VL_RGB_TO_YUY2), which reads a
    // third of the texels the full one does; built on first use, null when it failed (the full
    // converter then runs).
    ConverterVariant m_ccVariants[2];

    Pass m_blur;
    GLint m_blurInVertexPos, m_blurInTextCoordinate, m_blurUniMatrix, m_uniVideoFrame, m_uniBlurOffset,
        m_uniBlurWeight;
    GLint m_blurSubroutineCount;
    GLuint m_horizontalBlur, m_verticalBlur;

    std::unique_ptr<GLuint[]> m_bypassSubroutines;
    std::unique_ptr<GLuint[]> m_normalSubroutines;

    bool m_bypass;
    bool m_grainAnimated;

    QMutex m_tableMutex;

    GLuint m_blurTextures[2];
    bool m_blurTexturesSized = false;
    GLuint m_blurFramebuffer;
    float m_blurAmount;
    float m_blurOffsets[2];
    float m_blurWeights[3];

    float m_exposureTable[GradingTableSize * 3];
    float m_neutralExposureTable[GradingTableSize * 3];
    bool m_exposureNeutral;
    std::unique_ptr<LogConverter> m_logConverter;

    GrainMap* m_grainMap;
    // The curve handed out with the map: the shared map's own pointer follows other requests.
    GrainCurve* m_grainCurve;
    float m_grainAmount;
    int32_t m_grainMapSize[2];
    float m_grainOffset[2];
    float m_grainSizeFactor;
    bool m_jitterRequested;

    float* m_lutBuffer;
    // No stock LUT loaded yet: the stock stage stays off rather than blend toward an empty LUT.
    bool m_lutLoaded;
    float m_lutAmount;
    float m_curveAmount;

    float m_liftGammaGainTable[GradingTableSize];
    float m_neutralLiftGammaGainTable[GradingTableSize];
    float m_lift;
    float m_gamma;
    float m_gain;

    ColorWheelData m_lowWheel;
    ColorWheelData m_midWheel;
    ColorWheelData m_highWheel;
    ColorWheelParameters m_wheelParameters;
    float m_wheelColours[9];
    float m_wheelsTable[GradingTableSize * 3];
    float m_neutralWheelsTable[GradingTableSize * 3];

    QMatrix4x4 m_bypassSaturationMatrix;
    QMatrix4x4 m_identityMatrix;
    float m_saturation;
    QMatrix4x4 m_saturationMatrix;
    int32_t m_blackAndWhite;
    QMatrix4x4 m_blackAndWhiteMatrix;

    float m_black;
    float m_mid;
    float m_white;
    float m_levelsTable[GradingTableSize];
    float m_neutralLevelsTable[GradingTableSize];
    CurvePoint m_levelsCurve[GradingTableSize];

    GLuint m_histogramFramebuffer;
    GLuint m_histogramTexture;
    bool m_histogramBeforeLevels;
    std::vector<uint8_t> m_readBackA;
    std::vector<uint8_t> m_readBackB;
    uint32_t** m_histogramOut;
    uint32_t m_histogramCounts[3][HistogramBins];
    QMutex m_histogramMutex;

    uint32_t m_mode;
    uint32_t m_colorSelection;
    QMatrix4x4 m_defaultMatrix;
};

} // namespace Velora
