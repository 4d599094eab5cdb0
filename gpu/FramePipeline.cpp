/*
 * Takes packed YUY2 frames through the GPU: upload to a texture, conversion to float RGB, grading
 * into the output frame, packing back to YUY2 and read-back into memory. The chosen FramePlan
 * decides which textures and framebuffers exist and which passes run, since a fused or sampled
 * grade reads the packed texture directly. A processor and its sizes have to be set first, then
 * the plan, then the textures and last the framebuffers that attach them. A window also settles
 * its grade anew through prepareWindowFrame(), which may skip the RGB conversion. The passes share
 * the current GL context, and most leave m_windowFramebuffer bound for whatever draws next.
 */
#include "gpu/FramePipeline.h"

#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QDebug>
#include <QMatrix4x4>

#include <algorithm>
#include <cstring>

namespace Velora {

namespace {

// Indexes m_textures as well as the formats and made tables in createTextures(), so all three have
// to keep this order.
enum Texture
{
    YUY2Texture,
    RGBTexture,
    OutputTexture
};

} // namespace

// Times one pass for as long as it is in scope.
class FramePipeline::TimedPass
{
public:
    // The reference is taken once and the destructor ends the same timer, so a pass that returns
    // early still closes its measurement.
    TimedPass(FramePipeline& pipeline, PassName pass) : m_timer(*pipeline.m_timers[pass]) { m_timer.begin(); }
    ~TimedPass() { m_timer.end(); }
    TimedPass(const TimedPass&) = delete;
    TimedPass& operator=(const TimedPass&) = delete;

private:
    PassTimer& m_timer;
};

FramePipeline::FramePipeline()
{
    // Indexed by PassName: the order here has to follow that enum, or a pass is reported under
    // another's name.
    const char* names[PassCount] = {"upload", "YUY2 to RGB", "grade", "RGB to YUY2", "read-back"};
    for (int pass = 0; pass < PassCount; ++pass)
        m_timers[pass].reset(new PassTimer(QLatin1String(names[pass])));
    // Timing follows the debug level of the gpuTiming() logging category as it stands at
    // construction; a later change needs setTimingEnabled().
    setTimingEnabled(gpuTiming().isDebugEnabled());
}

FramePipeline::~FramePipeline()
{
    // Results are collected before the report, as a timer with a count of zero is left out of it.
    // The processor is then released in the body, ahead of the destruction of any member.
    collectTimings();
    reportTimings();
    m_processor.reset();
}

// Builds a processor without touching the pipeline's state, so a failure leaves the current
// processor in use. A failed initialize() destroys the new one and gives null.
std::unique_ptr<ShaderProcessor> FramePipeline::createProcessor(QOpenGLContext* context,
                                                                const ClipSettings& settings, int width,
                                                                int height, uint32_t colorRange,
                                                                int outputWidth, int outputHeight,
                                                                FitMethod fit, uint32_t** histogram)
{
    AssetMetadata asset;
    asset.width = width;
    asset.height = height;
    // YUY2 takes two bytes a pixel: a width of 1920 gives a stride of 3840.
    asset.stride = width * 2;
    asset.colorRange = colorRange;
    // The asset, this copy of the settings and the item pointing at both end with the function, so
    // they can be used only during initialize(), not kept by address.
    ClipSettings clipSettings = settings;
    const SequenceItem item(&asset, &clipSettings);
    std::unique_ptr<ShaderProcessor> processor(new ShaderProcessor(context));
    if (!processor->initialize(&item, histogram, uint32_t(outputWidth), uint32_t(outputHeight), fit))
        return nullptr;
    return processor;
}

// Only records the processor and the sizes. The plan, textures and framebuffers stay as they were,
// so a change of size or range has to be followed by choosePlan() and the create calls.
void FramePipeline::setProcessor(std::unique_ptr<ShaderProcessor> processor, int width, int height,
                                 uint32_t colorRange, int outputWidth, int outputHeight)
{
    m_processor = std::move(processor);
    m_width = width;
    m_height = height;
    m_colorRange = colorRange;
    m_outputWidth = outputWidth;
    m_outputHeight = outputHeight;
}

// Sets the pipeline up for movie output in one call. A failed processor returns before anything is
// replaced; a failure in the later steps leaves the new processor and plan in place.
bool FramePipeline::setUp(QOpenGLContext* context, const ClipSettings& settings, int width, int height,
                          uint32_t colorRange, int outputWidth, int outputHeight, FitMethod fit,
                          uint32_t** histogram)
{
    std::unique_ptr<ShaderProcessor> processor = createProcessor(context, settings, width, height, colorRange,
                                                                 outputWidth, outputHeight, fit, histogram);
    if (!processor)
        return false;
    // An output size of zero means the source's size. The substitution is made here because the
    // plan and the textures use these numbers as they are, while the processor was given the zero
    // itself.
    setProcessor(std::move(processor), width, height, colorRange, outputWidth ? outputWidth : width,
                 outputHeight ? outputHeight : height);
    // createTextures() refuses to work without a plan, and the framebuffers attach the textures,
    // hence the order and the short-circuit.
    choosePlan(FramePlan::MovieOutput, false);
    return createTextures() && createFramebuffers();
}

// Gathers what the plan depends on. packedVariant keeps its default here; choosePlan() clears it
// when the shader variant turns out not to build.
FramePlan::Needs FramePipeline::needs(FramePlan::Output output, bool fuses) const
{
    FramePlan::Needs needs;
    needs.output = output;
    needs.width = m_width;
    needs.height = m_height;
    needs.outputWidth = m_outputWidth;
    needs.outputHeight = m_outputHeight;
    needs.colorRange = m_colorRange;
    // Without a processor nothing is known of the look: nothing is read alone.
    needs.blur = !m_processor || m_processor->needsBlur();
    needs.histogram = m_processor && m_processor->hasHistogram();
    needs.fuse = fuses;
    return needs;
}

// Chooses the plan in up to two rounds: the first assumes the packed shader variant can be had,
// and if it fails to build the second chooses again without it. Objects already created are not
// remade, so this has to come before createTextures() and createFramebuffers().
void FramePipeline::choosePlan(FramePlan::Output output, bool fuses, GLuint windowFramebuffer)
{
    m_windowFramebuffer = windowFramebuffer;
    FramePlan::Needs planNeeds = needs(output, fuses);
    m_plan = FramePlan::choose(planNeeds);
    m_planChosen = true;
    // A window's frames are graded as their look needs (prepareWindowFrame); its objects serve
    // every look.
    m_frameGrade = isWindow() ? FramePlan::GradeRGB : m_plan.grade();
    if (isWindow() || m_plan.grade() == FramePlan::GradeRGB) {
        if (m_processor)
            m_processor->setFramePacking(ShaderProcessor::RGBFrame, true);
        return;
    }
    // The variant is requested first, since only then can packedVariantBuilt() tell whether it
    // exists. The last argument is true for limited range, which is colour range 1 as in
    // convertColors().
    m_processor->setFramePacking(m_plan.gradesToBytes() ? ShaderProcessor::PackedFrame
                                                        : ShaderProcessor::PackedToPacked,
                                 m_colorRange == 1);
    if (m_processor->packedVariantBuilt())
        return;
    // Everything else in the needs stays the same, so the second choice differs only by the
    // missing variant. The processor then goes back to plain RGB input to match.
    planNeeds.packedVariant = false;
    m_plan = FramePlan::choose(planNeeds);
    m_frameGrade = m_plan.grade();
    m_processor->setFramePacking(ShaderProcessor::RGBFrame, true);
}

// Settles how the next window frame is graded and returns true if toRGB() has to run before it. It
// needs a processor, and has to be called again when the look changes, since a blur can change the
// answer.
bool FramePipeline::prepareWindowFrame()
{
    m_frameGrade = m_plan.windowGrade(m_processor->needsBlur());
    if (m_frameGrade == FramePlan::GradeSampledPacked) {
        m_processor->setFramePacking(ShaderProcessor::SampledPacked, m_colorRange == 1);
        // A variant that didn't build turns the frame back to RGB before the test below, so that
        // the same branch also resets the processor's packing.
        if (!m_processor->packedVariantBuilt())
            m_frameGrade = FramePlan::GradeRGB;
    }
    if (m_frameGrade == FramePlan::GradeRGB)
        m_processor->setFramePacking(ShaderProcessor::RGBFrame, true);
    return m_frameGrade == FramePlan::GradeRGB;
}

// The RGB pass is judged by m_frameGrade rather than by the plan, because a window's grade can
// differ from frame to frame under one plan. Upload and grade always run.
bool FramePipeline::runs(PassName pass) const
{
    switch (pass) {
    case ToRGBPass:
        return m_frameGrade == FramePlan::GradeRGB;
    case ToYUY2Pass:
        return m_plan.convertsToYUY2();
    case ReadBackPass:
        return !isWindow();
    default:
        return true;
    }
}

bool FramePipeline::initializeFunctions()
{
    // Resolved once and remembered. A failure isn't remembered, so the next call tries again.
    if (!m_functionsReady && !(m_functionsReady = initializeOpenGLFunctions()))
        qWarning() << "No OpenGL 4.0 functions for the frame pipeline";
    return m_functionsReady;
}

bool FramePipeline::createTextures()
{
    if (!initializeFunctions())
        return false;
    struct TextureFormat
    {
        GLint internalFormat;
        GLenum type;
        int width;
        int height;
        GLint filter;
        const char* failure;
    };
    if (!m_planChosen) {
        qWarning() << "No frame plan before the frame pipeline's objects";
        return false;
    }
    // The rows follow the Texture enum. For the fused grade a width of 1920 gives 960 packed
    // texels, and 1919 gives 960 too, the last pair being half used.
    const TextureFormat formats[3] = {
        // Packed pairs must never be blended: a texel holds two pixels. Sampled at half the
        // horizontal rate, the level of detail can round to minification (llvmpipe takes a quad
        // for minified), so both filters are nearest. The converters and a window's grade read a
        // texture as wide as the picture, the pairs in its left half; the fused grade alone
        // fetches pair by pair, so its texture holds only them.
        {GL_RGBA8, GL_UNSIGNED_BYTE, m_plan.pixelsPerFragment() > 1 ? (m_width + 1) / 2 : m_width, m_height,
         GL_NEAREST, "Can't create source texture 1 for offscreen renderering, err:"},
        // Graded at the source's size, each pixel must be read alone: linear filtering at a
        // texel's centre blends in a rounding's share of its neighbours, which a steep curve
        // makes codes.
        {GL_RGBA32F, GL_FLOAT, m_width, m_height, m_plan.readsRGBAlone() ? GL_NEAREST : GL_LINEAR,
         "Can't create source texture 2 for offscreen renderering, err:"},
        {GL_RGBA32F, GL_FLOAT, m_outputWidth, m_outputHeight, GL_LINEAR,
         "Can't create output texture 1 for offscreen renderering, err:"},
    };
    // A texture the plan doesn't use gets no storage, so passes that need it must not be run under
    // that plan.
    const bool made[3] = {true, m_plan.hasRGBTexture(), m_plan.hasOutputTexture()};
    m_textures.create();
    // Both sampled by texture() near their edges (a window's scaling, the blur, the histogram):
    // a border would blend black into the outermost pixels.
    for (int i = 0; i < 3; ++i) {
        if (!made[i])
            continue;
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, formats[i].filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, formats[i].filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Only level 0 is given storage, so the level range is closed at it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // A null pointer allocates without filling: the contents are undefined until the first
        // upload or draw. This holds only while no pixel unpack buffer is bound, as null would
        // then be an offset into it.
        glTexImage2D(GL_TEXTURE_2D, 0, formats[i].internalFormat, formats[i].width, formats[i].height, 0,
                     GL_RGBA, formats[i].type, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            if (isWindow())
                qDebug() << "Can't create texture" << error;
            else
                qWarning() << formats[i].failure << error;
            return false;
        }
    }
    return true;
}

// Makes the two buffers that uploadFromPixelBuffer() and fillPixelBuffer() take in turn. At least
// four bytes are allocated, even when asked for none.
bool FramePipeline::createPixelBuffers(qsizetype bytes)
{
    if (!initializeFunctions())
        return false;
    for (PixelBuffer& pixelBuffer : m_pixelBuffers) {
        // Zero marks a buffer as holding no frame, and uploadFromPixelBuffer() passes over it.
        pixelBuffer.bytesPerRow = 0;
        pixelBuffer.buffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
        if (pixelBuffer.buffer.create() && pixelBuffer.buffer.bind())
            pixelBuffer.buffer.allocate(int(std::max<qsizetype>(bytes, 4)));
    }
    // Left bound, the buffer would make later texture uploads take their pointer as an offset into
    // it.
    QOpenGLBuffer::release(QOpenGLBuffer::PixelUnpackBuffer);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR || !m_pixelBuffers[0].buffer.isCreated() ||
        !m_pixelBuffers[1].buffer.isCreated()) {
        qDebug() << "Can't create PBO" << error;
        return false;
    }
    return true;
}

bool FramePipeline::createFramebuffers()
{
    // The RGB texture is drawn through the source framebuffer (the packed texture is attached
    // too, as the tests' read-backs find them).
    if (m_plan.hasRGBTexture()) {
        m_sourceFramebuffer.create();
        glBindFramebuffer(GL_FRAMEBUFFER, m_sourceFramebuffer[0]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[YUY2Texture],
                               0);
        // Attachment 1 is what convertColors() draws into and readRGBFloats() reads.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, m_textures[RGBTexture],
                               0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            if (isWindow())
                qDebug() << "FBO aren't complete" << status;
            else
                qWarning() << "FBO arn't complete";
            return false;
        }
    }
    // A plan without an output framebuffer is complete at this point, so this is a success.
    if (!m_plan.hasOutputFramebuffer())
        return true;

    m_outputFramebuffer.create();
    glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer[0]);
    if (m_plan.hasOutputTexture())
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[OutputTexture],
                               0);
    // The renderbuffer always sits at attachment 1, beside the float texture at 0 when there is
    // one: byte and packed results go to 1, float grades to 0.
    m_renderbuffer.create();
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer[0]);
    // A fused texel is four 32-bit words, 16 bytes: room for eight YUY2 pixels or four RGBA ones.
    // The target is therefore narrower than the picture, by fusedColumns().
    if (m_plan.pixelsPerFragment() > 1)
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32UI, fusedColumns(), m_outputHeight);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_outputWidth, m_outputHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, m_renderbuffer[0]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        qWarning() << "FBO output arn't complete";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
    return true;
}

// ---- Passes

void FramePipeline::upload(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel)
{
    TimedPass timed(*this, UploadPass);
    // This clears the framebuffer bound at the time, not the texture filled below.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[YUY2Texture]);
    // Without pixels the texture keeps the previous frame, which the next passes then draw again.
    if (pixels)
        updatePackedTexture(pixels, bytesPerRow, bytesPerTexel);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Expects the packed texture to be bound. With a pixel unpack buffer bound, pixels is an offset
// into it rather than an address. bytesPerTexel must not be zero, as it divides the row.
void FramePipeline::updatePackedTexture(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel)
{
    // Rows may be padded: the texture takes the row's pixel pairs, the unpack length skips the rest.
    const int columns = qMin(bytesPerRow / bytesPerTexel, (m_width + 1) / 2);
    // With a width of 1920, rows of 4096 bytes and 4 bytes a texel, the row length is 1024 and 960
    // columns are taken. Rows of 3200 bytes give 800 columns, and the other 160 keep what they
    // held.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerRow / bytesPerTexel);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The row length is context state: left set, it would skew uploadRGB() and any other upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Advances to the buffer that fillPixelBuffer() wrote last and uploads it. From index 0, a fill
// writes buffer 1, this call moves to 1 and uploads it, and the next fill writes buffer 0. Calls
// have to alternate with fills: two uploads in a row go back to the older frame, and two fills
// overwrite the same buffer.
void FramePipeline::uploadFromPixelBuffer()
{
    TimedPass timed(*this, UploadPass);
    m_pixelBufferIndex = uint8_t((m_pixelBufferIndex + 1) % 2);
    PixelBuffer& filled = m_pixelBuffers[m_pixelBufferIndex];
    // Nothing was filled, or the fill failed: the texture keeps its frame, though the index has
    // already moved on.
    if (filled.bytesPerRow <= 0)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[YUY2Texture]);
    filled.buffer.bind();
    // Null is offset 0 in the buffer just bound, so the copy is made from there.
    updatePackedTexture(nullptr, filled.bytesPerRow, filled.bytesPerTexel);
    filled.buffer.release();
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Copies a frame into the buffer the next upload will take, leaving m_pixelBufferIndex alone. No
// more than available bytes are read from pixels.
void FramePipeline::fillPixelBuffer(const uint8_t* pixels, size_t available, int bytesPerRow,
                                    int bytesPerTexel)
{
    PixelBuffer& next = m_pixelBuffers[(m_pixelBufferIndex + 1) % 2];
    const size_t bytes = size_t(m_height) * size_t(std::max(bytesPerRow, 0));
    // Cleared before the work, so that an empty frame, a failed map or a failed unmap all leave
    // the buffer marked as empty.
    next.bytesPerRow = 0;
    next.buffer.bind();
    // New storage each time: the GPU may still read the old one.
    next.buffer.allocate(int(bytes));
    if (bytes) {
        if (void* target = next.buffer.map(QOpenGLBuffer::WriteOnly)) {
            // A frame shorter than the clip's size (a decoder's odd buffer) leaves the rest black.
            const size_t copied = pixels ? std::min(bytes, available) : 0;
            if (copied)
                std::memcpy(target, pixels, copied);
            std::memset(static_cast<char*>(target) + copied, 0, bytes - copied);
            // unmap() returns false if the contents were lost while mapped; only a good copy is
            // marked as filled.
            if (next.buffer.unmap()) {
                next.bytesPerRow = bytesPerRow;
                // A missing texel size becomes 4, which keeps zero out of the division in
                // updatePackedTexture().
                next.bytesPerTexel = bytesPerTexel > 0 ? bytesPerTexel : 4;
            }
        }
    }
    next.buffer.release();
}

// Fills the RGB texture straight from memory, in place of upload() and toRGB(). It reads width *
// height * 4 floats without row padding, and the plan has to have an RGB texture.
void FramePipeline::uploadRGB(const float* rgba)
{
    TimedPass timed(*this, UploadPass);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[RGBTexture]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_FLOAT, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Serves both directions: YUY2 to RGB in the source framebuffer at the source's size, or RGB to
// YUY2 in the output renderbuffer at the output's size.
void FramePipeline::convertColors(uint32_t limitedMode, uint32_t fullMode, bool toOutput, GLuint source)
{
    glBindFramebuffer(GL_FRAMEBUFFER, toOutput ? m_outputFramebuffer[0] : m_sourceFramebuffer[0]);
    // The sampled texture may be attached to this same framebuffer at attachment 0, so the draw
    // has to go to attachment 1 alone.
    glDrawBuffer(GL_COLOR_ATTACHMENT1);
    // Any other range has no converter: the target keeps what it held.
    if (m_colorRange == 1 || m_colorRange == 2) {
        QMatrix4x4 projection;
        projection.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
        m_processor->render(m_colorRange == 1 ? limitedMode : fullMode,
                            toOutput ? ShaderProcessor::RGBA : ShaderProcessor::AnySelection,
                            toOutput ? &projection : nullptr);
        if (toOutput) {
            // At 1920x1080 the packed frame is 1920 * 1080 * 2 bytes, which fills 540 rows of 1920
            // four-byte texels. The viewport still spans the full height, as the scissor only cuts
            // the drawing and doesn't scale it.
            glViewport(0, 0, m_outputWidth, m_outputHeight);
            // Only the first half of the rows holds the packed frame: the rest is never read,
            // so it is not drawn.
            glScissor(0, 0, m_outputWidth, (m_outputHeight + 1) / 2);
            glEnable(GL_SCISSOR_TEST);
        } else {
            glViewport(0, 0, m_width, m_height);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, source);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        // The scissor would also cut later clears, draws and blits if it stayed on.
        glDisable(GL_SCISSOR_TEST);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_processor->release();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
}

void FramePipeline::toRGB()
{
    TimedPass timed(*this, ToRGBPass);
    convertColors(ShaderProcessor::LimitedYUY2ToRGB, ShaderProcessor::FullYUY2ToRGB, false,
                  m_textures[YUY2Texture]);
}

// Grades the frame into the output framebuffer by one of three ways: the fused draw, a draw at the
// picture's own size with its edges repeated, or a draw scaled to the whole output.
void FramePipeline::grade(uint32_t colorSelection, bool topRowFirst)
{
    TimedPass timed(*this, GradePass);
    if (m_plan.grade() == FramePlan::GradeFused) {
        if (topRowFirst)
            gradeFused(colorSelection);
        else
            qWarning() << "A fused grade draws the top row first only";
        return;
    }
    // Bytes go to the renderbuffer, which readRGBA() copies out; floats go to the output texture,
    // which toYUY2() samples.
    const GLenum attachment = m_plan.gradesToBytes() ? GL_COLOR_ATTACHMENT1 : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer[0]);
    glDrawBuffer(attachment);
    QMatrix4x4 flipped;
    // Bottom and top are swapped, which mirrors y, so the picture's top row lands in row 0, the
    // first one a read-back returns.
    flipped.ortho(-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f);
    // A 1919x1079 picture in a 1920x1080 output lies at (0, 0) with the top row first, otherwise
    // at (0, 1), leaving the spare row at the bottom of the picture in both cases.
    if (m_plan.padsEdges()) {
        // The picture at its own size in the output's top left corner, then its edges repeated.
        const QRect picture(0, topRowFirst ? 0 : m_outputHeight - m_height, m_width, m_height);
        drawGrade(colorSelection, topRowFirst ? &flipped : nullptr, picture);
        repeatEdges(attachment, picture, topRowFirst);
    } else {
        drawGrade(colorSelection, topRowFirst ? &flipped : nullptr,
                  QRect(0, 0, m_outputWidth, m_outputHeight));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
}

// Fills at most one added column and one added row, so the output may exceed the picture by no
// more than a pixel each way. The output framebuffer has to be bound with attachment as its draw
// buffer.
void FramePipeline::repeatEdges(GLenum attachment, const QRect& picture, bool topRowFirst)
{
    // Copies within the one attachment, never overlapping: the last column into the one added
    // after it, then the last row, now a pixel longer, into the row added below (or above) it.
    glReadBuffer(attachment);
    // For a 1919x1079 picture in 1920x1080, right is 1919: column 1918 is copied to 1919. Then row
    // 1078 goes to 1079 with the top row first, or row 1 to row 0 otherwise. Columns come first so
    // that the copied row includes the corner.
    const int right = picture.x() + picture.width();
    if (m_outputWidth > picture.width())
        glBlitFramebuffer(right - 1, picture.y(), right, picture.y() + picture.height(), right, picture.y(),
                          right + 1, picture.y() + picture.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (m_outputHeight > picture.height()) {
        const int edge = topRowFirst ? picture.height() - 1 : picture.y();
        const int added = topRowFirst ? picture.height() : picture.y() - 1;
        glBlitFramebuffer(0, edge, m_outputWidth, edge + 1, 0, added, m_outputWidth, added + 1,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// One draw from the packed texture stands for the conversion, the grade and the packing, so
// neither toRGB() nor the output texture is involved.
void FramePipeline::gradeFused(uint32_t colorSelection)
{
    // colorSelection counts only when the grade ends in bytes; otherwise RGBA is used whatever was
    // asked for.
    const bool toBytes = m_plan.gradesToBytes();
    // The variant places every pixel by its fragment: the quad only has to cover the target.
    glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer[0]);
    glDrawBuffer(GL_COLOR_ATTACHMENT1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[YUY2Texture]);
    m_processor->render(ShaderProcessor::Grading, toBytes ? colorSelection : ShaderProcessor::RGBA, nullptr);
    // The viewport is in fused texels, not pixels: with eight pixels a fragment, a width of 1920
    // is 240 columns.
    glViewport(0, 0, fusedColumns(), m_outputHeight);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_processor->release();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
}

// Draws into whichever framebuffer and draw buffer the caller has bound, unlike grade(), which
// binds the pipeline's own.
void FramePipeline::gradeToBound(const QRect& viewport, uint32_t rotation, uint32_t colorSelection)
{
    TimedPass timed(*this, GradePass);
    QMatrix4x4 turn;
    if (rotation) {
        turn.ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
        // The angle is in degrees and negated: a rotation of 90 takes (1, 0) to (0, -1), a
        // clockwise turn with y upwards.
        turn.rotate(-float(rotation), 0.0f, 0.0f, 1.0f);
    }
    drawGrade(colorSelection, nullptr, viewport, rotation ? &turn : nullptr);
}

// The matrix goes to render() with the rest of the set-up, while drawMatrix is applied after it
// and so affects the draw alone.
void FramePipeline::drawGrade(uint32_t colorSelection, const QMatrix4x4* matrix, const QRect& viewport,
                              const QMatrix4x4* drawMatrix)
{
    glActiveTexture(GL_TEXTURE0);
    // Taken from m_frameGrade, not from the plan, so that it agrees with what runs() said about
    // the RGB pass. If the two differed, a stale RGB texture would be drawn.
    const bool fromPacked = m_frameGrade == FramePlan::GradeSampledPacked;
    glBindTexture(GL_TEXTURE_2D, m_textures[fromPacked ? YUY2Texture : RGBTexture]);
    m_processor->render(ShaderProcessor::Grading, colorSelection, matrix);
    // Only the picture's draw: the histogram render() took stays of the picture as stored.
    if (drawMatrix)
        m_processor->setDrawMatrix(*drawMatrix);
    glViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_processor->release();
    // The lookup set-up leaves another unit active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Packs the graded output texture, or for any other source the RGB texture, which leaves the grade
// out. The result goes to the renderbuffer that readYUY2() reads.
void FramePipeline::toYUY2(Source source)
{
    TimedPass timed(*this, ToYUY2Pass);
    convertColors(ShaderProcessor::RGBToLimitedYUY2, ShaderProcessor::RGBToFullYUY2, true,
                  m_textures[source == GradedSource ? OutputTexture : RGBTexture]);
}

// Rounds up so that a partly used last texel is counted: at eight pixels a fragment, 1922 gives
// 1929 / 8 = 241. At one pixel it is the output width itself.
int FramePipeline::fusedColumns() const
{
    const int pixels = m_plan.pixelsPerFragment();
    return (m_outputWidth + pixels - 1) / pixels;
}

// Reads the fused target into tightly packed rows; pixels has to hold output width * height *
// bytesPerPixel bytes.
void FramePipeline::readFusedRows(uint8_t* pixels, int bytesPerPixel)
{
    const int columns = fusedColumns();
    const size_t rowBytes = size_t(m_outputWidth) * size_t(bytesPerPixel);
    const size_t texelRowBytes = size_t(columns) * 16;
    // At 1920 YUY2 pixels both sizes are 3840 and the read goes straight to the caller. At 1922 a
    // row is 3844 bytes but its 241 texels are 3856, so it goes through m_fusedRows and the last
    // 12 bytes of each row are dropped.
    const bool whole = rowBytes == texelRowBytes;
    if (!whole)
        m_fusedRows.resize(texelRowBytes * size_t(m_outputHeight));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_outputFramebuffer[0]);
    // The fused target is an integer format, which OpenGL reads only through an integer pixel
    // format such as GL_RGBA_INTEGER.
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Each 32-bit word holds four bytes in the order they are written in memory.
    glReadPixels(0, 0, columns, m_outputHeight, GL_RGBA_INTEGER, GL_UNSIGNED_INT,
                 whole ? pixels : m_fusedRows.data());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_windowFramebuffer);
    if (whole)
        return;
    for (int y = 0; y < m_outputHeight; ++y)
        std::memcpy(pixels + size_t(y) * rowBytes, m_fusedRows.data() + size_t(y) * texelRowBytes, rowBytes);
}

void FramePipeline::readYUY2(uint8_t* pixels)
{
    TimedPass timed(*this, ReadBackPass);
    if (m_plan.pixelsPerFragment() > 1) {
        readFusedRows(pixels, 2);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_outputFramebuffer[0]);
    // The read buffer belongs to the framebuffer object, so it is kept and put back for whoever
    // reads this one next.
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Each row of output-width texels holds two rows of the packed frame.
    glReadPixels(0, 0, m_outputWidth, m_outputHeight / 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(GLenum(readBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, m_windowFramebuffer);
}

// Reads from the fused target, the byte renderbuffer or the float texture, according to where the
// plan's grade wrote. Each gives rows of four bytes a pixel without padding.
void FramePipeline::readRGBA(uint8_t* pixels)
{
    TimedPass timed(*this, ReadBackPass);
    if (m_plan.pixelsPerFragment() > 1) {
        readFusedRows(pixels, 4);
        return;
    }
    if (m_plan.gradesToBytes()) {
        // The renderbuffer holds bytes already: the read is a copy.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_outputFramebuffer[0]);
        glReadBuffer(GL_COLOR_ATTACHMENT1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_outputWidth, m_outputHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, m_textures[OutputTexture]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The texture holds floats: OpenGL clamps them to 0..1 and scales them to bytes on the way
    // out.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void FramePipeline::flush()
{
    // Hands the queued commands over without waiting for them to finish.
    glFlush();
}

// Leaves the result in the output framebuffer, unread. With null pixels the last uploaded frame is
// graded again, which lets a changed look be redrawn.
void FramePipeline::drawFrame(const uint8_t* pixels, int bytesPerRow, int bytesPerTexel)
{
    upload(pixels, bytesPerRow, bytesPerTexel);
    if (runs(ToRGBPass))
        toRGB();
    grade();
}

// The whole path for one frame. yuy2 has to hold two bytes for each output pixel.
void FramePipeline::processFrame(const uint8_t* pixels, int bytesPerRow, uint8_t* yuy2, int bytesPerTexel)
{
    drawFrame(pixels, bytesPerRow, bytesPerTexel);
    // Skipped when the grade has already written packed pixels; readYUY2() then finds them in the
    // renderbuffer all the same.
    if (runs(ToYUY2Pass))
        toYUY2();
    readYUY2(yuy2);
}

// ---- Read-backs for inspection

std::vector<float> FramePipeline::readFloats(GLuint framebuffer, GLenum attachment, int width, int height)
{
    // Four floats a pixel, in the framebuffer's row order with row 0 first.
    std::vector<float> pixels(size_t(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(attachment);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return pixels;
}

std::vector<float> FramePipeline::readRGBFloats()
{
    return readFloats(m_sourceFramebuffer[0], GL_COLOR_ATTACHMENT1, m_width, m_height);
}

std::vector<float> FramePipeline::readGradedFloats()
{
    return readFloats(m_outputFramebuffer[0], GL_COLOR_ATTACHMENT0, m_outputWidth, m_outputHeight);
}

// Rows are copied in framebuffer order without a flip, so the image is upright only after a grade
// with the top row first.
QImage FramePipeline::gradedImage()
{
    QImage image(m_outputWidth, m_outputHeight, QImage::Format_RGBA8888);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_outputFramebuffer[0]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // The row length is counted in pixels: a QImage line in bytes divided by the four bytes of
    // RGBA8888. It is reset after the read, as it would change the layout of every later one.
    glPixelStorei(GL_PACK_ROW_LENGTH, image.bytesPerLine() / 4);
    glReadPixels(0, 0, m_outputWidth, m_outputHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
}

// ---- Timing

void FramePipeline::setTimingEnabled(bool enabled)
{
    for (const auto& timer : m_timers)
        timer->setEnabled(enabled);
}

void FramePipeline::collectTimings()
{
    for (const auto& timer : m_timers)
        timer->collect();
}

void FramePipeline::reportTimings() const
{
    for (const auto& timer : m_timers) {
        // A timer without results is left out, so passes the plan skipped don't appear.
        if (timer->count())
            timer->report();
    }
}

} // namespace Velora
