#include "gpu/OpenGLPreview.h"

#include "gpu/FramePipeline.h"
#include "gpu/ShaderProcessor.h"
#include "libav/HundredNanoseconds.h"
#include "media/AudioPlayback.h"
#include "media/Frame.h"
#include "media/MetadataManager.h"
#include "media/SourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/PathsHelper.h"
#include "records/SequenceItem.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"

#include <QDebug>
#include <QImage>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <algorithm>
#include <cmath>

namespace Velora {

namespace {

const float PlaceholderPositions[12] = {-1, 1, -1, -1, 1, -1, -1, 1, 1, -1, 1, 1};
const float PlaceholderCoordinates[12] = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1};
constexpr GLenum PlaceholderUnit = GL_TEXTURE0 + 30;
const char* const PlaceholderFiles[2] = {"placeholderVL.bin", "placeholderIF.bin"};
// At most two seconds of frames at a time: a host that slow is not played in step anyway.
constexpr int MaxDroppedAtOnce = 50;

} // namespace

OpenGLPreview::OpenGLPreview(SourceReader* reader) : m_reader(reader)
{
    setSurfaceType(QSurface::OpenGLSurface);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &OpenGLPreview::onFrameTimer);
    m_clock.start();
}

OpenGLPreview::~OpenGLPreview()
{
    m_frameTimer.stop();
    if (m_context) {
        m_context->makeCurrent(this);
        cleanOpenGLResources();
        cleanPlaceHolderStuff();
        if (m_debugLogger) {
            m_debugLogger->stopLogging();
            m_debugLogger.reset();
        }
        destroy();
        m_functions.reset();
        m_context->doneCurrent();
        delete m_context;
    }
}

ShaderProcessor* OpenGLPreview::shaderProcessor() const
{
    return m_pipeline ? m_pipeline->processor() : nullptr;
}

// ---- Clip, grade and play state

void OpenGLPreview::currentItemChanged(SequenceItem* item, uint32_t** histogram)
{
    if (item)
        qDebug() << "New current item set in Preview" << item->getUuid();
    // A tick armed for the last clip must not read it: the Model may free it once this
    // notification has been handled.
    m_frameTimer.stop();
    m_scheduled = false;
    m_needsRebuild = true;
    m_needsPlaceholder = true;
    m_paused = true;
    m_panX = 0;
    m_panY = 0;
    m_histogramOut = histogram;
    m_item = item;
    // A record the metadata service has not filled yet shows the placeholder; the first draw
    // after it has been filled sets the clip up.
    render();
}

bool OpenGLPreview::setProfileAndStock(unsigned int profileId, QString stockCode)
{
    ShaderProcessor* processor = shaderProcessor();
    return processor && processor->loadStock(stockCode.toStdString(), int32_t(profileId), -1.0);
}

bool OpenGLPreview::setProfileStockAndGrain(unsigned int profileId, QString stockCode, QString grainName)
{
    ShaderProcessor* processor = shaderProcessor();
    return processor && processor->loadStock(stockCode.toStdString(), int32_t(profileId),
                                             ClipSettings().getGrainScale(grainName));
}

void OpenGLPreview::setPlayState(bool paused)
{
    m_paused = paused;
    m_scheduled = false;
    // Frame 0 of this playback goes with the sound heard when it starts; the sound's clock stands
    // still while paused.
    m_soundClock.reset();
    m_soundLocked = false;
    m_soundAnchorMs = m_lastSoundMs = m_audio ? m_audio->playedMicroseconds() / 1000.0 : 0.0;
    m_lastSoundChangeMs = nowMs();
    m_dueTicks = 0;
    m_lastTimestamp = m_currentFrame ? m_currentFrame->timestamp : -1;
    if (!paused)
        m_droppedFrames = 0;
    if (ShaderProcessor* processor = shaderProcessor())
        processor->setGrainAnimated(!paused);
    render();
}

void OpenGLPreview::setZoom(bool enabled)
{
    if (enabled == m_zoom)
        return;
    m_zoom = enabled;
    setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (m_paused)
        render();
}

void OpenGLPreview::askForFrame()
{
    m_currentFrame.reset(m_reader->getNextFrame(true));
    // A frame sought during playback is shown when the one it replaces was due.
    if (m_currentFrame)
        m_lastTimestamp = m_currentFrame->timestamp;
}

void OpenGLPreview::onDebugMessageLoad(const QOpenGLDebugMessage& message)
{
    qDebug() << message;
}

// ---- Events

void OpenGLPreview::exposeEvent(QExposeEvent*)
{
    render();
}

void OpenGLPreview::resizeEvent(QResizeEvent* event)
{
    QWindow::resizeEvent(event);
    updateViewport();
    render();
}

void OpenGLPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_zoom && !m_dragging) {
        m_dragging = true;
        m_lastMousePos = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void OpenGLPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_zoom && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void OpenGLPreview::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_zoom || !m_dragging || !m_item)
        return;
    if (m_paused)
        render();
    const QPoint delta = event->pos() - m_lastMousePos;
    m_lastMousePos = event->pos();
    const QPoint pan = clampedPan(QPoint(m_panX, m_panY), delta, shownAssetSize(), windowPixels());
    m_panX = pan.x();
    m_panY = pan.y();
}

// ---- Geometry and timing

QSize OpenGLPreview::windowPixels() const
{
    const qreal ratio = devicePixelRatio();
    return QSize(int(width() * ratio), int(height() * ratio));
}

QRect OpenGLPreview::computeViewport(QSize window, QSize asset, bool zoom, QPoint pan)
{
    const int W = window.width();
    const int H = window.height();
    const bool valid = asset.width() > 0 && asset.height() > 0;
    if (zoom) {
        const int w = valid ? asset.width() : 1920;
        const int h = valid ? asset.height() : 1080;
        const int x = W > w ? int((W - w) * 0.5) : -pan.x();
        const int y = H > h ? int((H - h) * 0.5) : pan.y();
        return QRect(x, y, w, h);
    }
    const float aspect = valid ? float(asset.width()) / float(asset.height()) : 16.0f / 9.0f;
    int w, h;
    if (valid && asset.width() < asset.height()) {
        h = H;
        w = int(H * aspect);
        if (w > W) {
            w = W;
            h = int(W / aspect);
        }
    } else {
        w = W;
        h = int(W / aspect);
        if (h > H) {
            h = H;
            w = int(H * aspect);
        }
    }
    return QRect((W - w) / 2, (H - h) / 2, w, h);
}

QSize OpenGLPreview::shownAssetSize() const
{
    const AssetMetadata* asset = hasUsableItem() ? m_item->getAsset() : nullptr;
    return asset ? asset->shownSize() : QSize();
}

QPoint OpenGLPreview::clampedPan(QPoint pan, QPoint delta, QSize asset, QSize window)
{
    const int maxX = asset.width() - window.width();
    const int minY = -(asset.height() - window.height());
    return QPoint(std::min(std::max(pan.x() - delta.x(), 0), maxX),
                  std::min(std::max(pan.y() - delta.y(), minY), 0));
}

float OpenGLPreview::framePeriod(uint32_t numerator, uint32_t denominator)
{
    const float rate = denominator ? float(numerator) / float(denominator) : 0.0f;
    // 0/0, 0/n and rates no clip has would divide by zero or stall playback.
    if (!std::isfinite(rate) || rate < 0.5f || rate > 1000.0f)
        return 40.0f;
    return 1000.0f / rate;
}

float OpenGLPreview::nextFrameInterval(float periodMs, double elapsedMs, double lateMs)
{
    const float interval = float(double(periodMs) - elapsedMs - lateMs);
    return interval > 0.0f ? interval : 0.0f;
}

bool OpenGLPreview::hasUsableItem() const
{
    const AssetMetadata* asset = m_item ? m_item->getAsset() : nullptr;
    return asset && MetadataManager::instance()->isFilled(asset) && asset->valid;
}

void OpenGLPreview::updateViewport()
{
    if (!m_functions || !m_context || QOpenGLContext::currentContext() != m_context)
        return;
    m_viewport = computeViewport(windowPixels(), shownAssetSize(), m_zoom, QPoint(m_panX, m_panY));
    m_functions->glViewport(m_viewport.x(), m_viewport.y(), m_viewport.width(), m_viewport.height());
}

// ---- Context and placeholders

bool OpenGLPreview::initializeFormatAndContext()
{
    QSurfaceFormat format;
    format.setVersion(4, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // Frames are paced by the timer, not by the display.
    format.setSwapInterval(0);
    setFormat(format);
    qDebug() << "Preview Format required:" << format;

    m_context = new QOpenGLContext(this);
    qDebug() << "Preview Format requested:" << requestedFormat();
    m_context->setFormat(requestedFormat());
    if (!m_context->create()) {
        qDebug() << "Can't create openGL Context";
        return false;
    }
    qDebug() << "Preview Format acquired:" << m_context->format();
    setFormat(m_context->format());
    if (!m_context->makeCurrent(this)) {
        qDebug() << "Can't make openGL Context current";
        return false;
    }
    qDebug() << "Current swap interval: " << m_context->format().swapInterval();
    return true;
}

bool OpenGLPreview::initialize()
{
    if (!initializeFormatAndContext()) {
        qDebug() << "Format and/or context init error";
        return false;
    }
    m_functions.reset(new QOpenGLFunctions_4_0_Core);
    if (!m_functions->initializeOpenGLFunctions()) {
        qCritical() << "Can't initialize openGL functions!";
        m_functions.reset();
        return false;
    }
    m_context->makeCurrent(this);
    m_functions->glDisable(GL_DEPTH_TEST);
    m_functions->glDepthFunc(GL_NEVER);
    m_functions->glDepthMask(GL_FALSE);
    return initializePlaceHolderStuff();
}

void OpenGLPreview::checkPlaceholderError(const char* step)
{
    const GLenum error = m_functions->glGetError();
    if (error != GL_NO_ERROR)
        qDebug() << "can't create placeholder texture, err:" << error << step;
}

bool OpenGLPreview::initializePlaceHolderStuff()
{
    m_placeholderProgram.reset(new QOpenGLShaderProgram);
    if (!m_placeholderProgram->create()) {
        qDebug() << "can't create placeholder shader program";
        return false;
    }
    if (!m_placeholderProgram->addShaderFromSourceFile(QOpenGLShader::Vertex,
                                                       QStringLiteral(":/base.v.glsl"))) {
        qDebug() << "Error when compiling place holder vertex shader:";
        qDebug() << m_placeholderProgram->log();
        return false;
    }
    if (!m_placeholderProgram->addShaderFromSourceFile(QOpenGLShader::Fragment,
                                                       QStringLiteral(":/base.f.glsl"))) {
        qDebug() << "Error when compiling place holder fragment shader:";
        qDebug() << m_placeholderProgram->log();
        return false;
    }
    if (!m_placeholderProgram->link()) {
        qDebug() << "Error when linking placeholder shader:" << m_placeholderProgram->log();
        return false;
    }
    const std::pair<const char*, int*> locations[] = {{"inVertexPos", &m_inVertexPos},
                                                      {"inTextCoordinate", &m_inTextCoordinate},
                                                      {"uniPlaceHolder", &m_uniPlaceHolder}};
    for (const auto& location : locations) {
        *location.second = location.second == &m_uniPlaceHolder
                               ? m_placeholderProgram->uniformLocation(location.first)
                               : m_placeholderProgram->attributeLocation(location.first);
        if (*location.second < 0) {
            qDebug().noquote()
                << QStringLiteral("unable to resolve \"%1\" shader location").arg(location.first);
            return false;
        }
    }
    m_placeholderProgram->bind();
    m_functions->glActiveTexture(PlaceholderUnit);
    m_placeholderProgram->setUniformValue(m_uniPlaceHolder, 30);

    m_placeholderVertexArray.reset(new QOpenGLVertexArrayObject);
    if (!m_placeholderVertexArray->create()) {
        qDebug() << "Could not instantiate placeholder VAO";
        return false;
    }
    m_placeholderVertexArray->bind();
    std::unique_ptr<QOpenGLBuffer>* buffers[2] = {&m_placeholderVertexBuffer, &m_placeholderTexCoordBuffer};
    const float* data[2] = {PlaceholderPositions, PlaceholderCoordinates};
    const int attributes[2] = {m_inVertexPos, m_inTextCoordinate};
    for (int i = 0; i < 2; ++i) {
        buffers[i]->reset(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer));
        QOpenGLBuffer* buffer = buffers[i]->get();
        if (!buffer->create() || !buffer->bind()) {
            qDebug() << "Could not instantiate main vertice VBO";
            return false;
        }
        buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        buffer->allocate(data[i], int(sizeof PlaceholderPositions));
        m_placeholderProgram->setAttributeBuffer(attributes[i], GL_FLOAT, 0, 2, 0);
        m_placeholderProgram->enableAttributeArray(attributes[i]);
        checkPlaceholderError("attribute");
        buffer->release();
    }
    m_placeholderVertexArray->release();
    m_placeholderProgram->release();

    const QString folder = PathsHelper::instance()->resourcesFolder();
    m_placeholderTextures.create();
    GLenum error = m_functions->glGetError();
    if (error != GL_NO_ERROR) {
        qDebug() << "Can't create placeholder texture, err:" << error;
        qFatal("Error while loading ressources");
    }
    for (int i = 0; i < 2; ++i) {
        const QImage image = QImage(folder + QLatin1String(PlaceholderFiles[i]), "tiff")
                                 .convertToFormat(QImage::Format_RGBA8888)
                                 .mirrored();
        if (image.isNull()) {
            if (i == 0)
                qFatal("Can't create placeholder image!");
            qDebug() << "Can't create placeholder image!";
            qFatal("Error while loading ressources");
        }
        m_functions->glActiveTexture(PlaceholderUnit);
        m_functions->glBindTexture(GL_TEXTURE_2D, m_placeholderTextures[i]);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_functions->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_functions->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_functions->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA,
                                  GL_UNSIGNED_BYTE, image.constBits());
        error = m_functions->glGetError();
        if (error != GL_NO_ERROR) {
            qDebug() << "Can't create placeholder texture, err:" << error;
            qFatal("Error while loading ressources");
        }
        m_functions->glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_functions->glActiveTexture(GL_TEXTURE0);
    return true;
}

void OpenGLPreview::cleanPlaceHolderStuff()
{
    if (m_placeholderProgram)
        m_placeholderProgram->release();
    // Their destructors delete the GL objects.
    m_placeholderProgram.reset();
    m_placeholderVertexBuffer.reset();
    m_placeholderTexCoordBuffer.reset();
    m_placeholderVertexArray.reset();
    m_placeholderTextures.reset();
}

void OpenGLPreview::renderPlaceHolder(bool invalidItem)
{
    m_placeholderProgram->bind();
    checkPlaceholderError("program");
    m_placeholderVertexArray->bind();
    checkPlaceholderError("vertex array");
    updateViewport();
    checkPlaceholderError("viewport");
    m_functions->glActiveTexture(PlaceholderUnit);
    m_functions->glBindTexture(GL_TEXTURE_2D, m_placeholderTextures[invalidItem ? 1 : 0]);
    checkPlaceholderError("texture");
    m_functions->glDrawArrays(GL_TRIANGLES, 0, 6);
    checkPlaceholderError("draw");
    m_functions->glBindTexture(GL_TEXTURE_2D, 0);
    m_functions->glActiveTexture(GL_TEXTURE0);
    m_placeholderVertexArray->release();
    m_placeholderProgram->release();
}

// ---- Per-clip resources

bool OpenGLPreview::initializeOpenGLTexture()
{
    if (m_pipeline->createTextures())
        return true;
    qDebug() << "Failed to initialize texture";
    return false;
}

bool OpenGLPreview::initializeOpenGLPBO()
{
    const AssetMetadata* asset = m_item->getAsset();
    m_filledFrame = -1;
    if (m_pipeline->createPixelBuffers(
            std::max<qsizetype>(asset->frameBytes, qsizetype(asset->height) * asset->stride)))
        return true;
    qDebug() << "Failed to initialize PBOs";
    return false;
}

bool OpenGLPreview::initializeOpenGLFBO()
{
    if (m_pipeline->createFramebuffers())
        return true;
    qDebug() << "Failed to initialize FBOs";
    return false;
}

bool OpenGLPreview::allocateOpenGLResources()
{
    const AssetMetadata* asset = m_item->getAsset();
    m_pipeline.reset(new FramePipeline());
    m_pipeline->setForWindow(m_context->defaultFramebufferObject());
    m_pipeline->setFusesPasses(true);
    // The grade's output is the source size.
    m_pipeline->setProcessor(std::unique_ptr<ShaderProcessor>(new ShaderProcessor(m_context)), asset->width,
                             asset->height, asset->colorRange, asset->width, asset->height);
    if (!initializeOpenGLTexture() || !initializeOpenGLPBO() || !initializeOpenGLFBO())
        return false;
    ShaderProcessor* processor = m_pipeline->processor();
    if (!processor->initialize(m_item, m_histogramOut, 0, 0, Stretch)) {
        qDebug() << "Failed to initialize shader processor";
        return false;
    }
    connect(processor, &ShaderProcessor::histogramDataReady, this, &OpenGLPreview::histogramDataReady);
    processor->setGrainAnimated(!m_paused);
    processor->setHistogramBeforeLevels(m_histogramBeforeLevels);
    return true;
}

void OpenGLPreview::cleanOpenGLResources()
{
    // With the context current: the pipeline deletes its GL objects and reports its timings.
    m_pipeline.reset();
}

// ---- Drawing

void OpenGLPreview::render()
{
    if (!isExposed()) {
        qDebug() << "Not exposed, skipping render";
        return;
    }
    if (!m_context) {
        if (!initialize()) {
            // No built-in address: the message names whatever the user's settings give.
            const QString address = UserSettings().value(SettingsKeys::SupportAddress).toString();
            qFatal("%s",
                   qPrintable(QStringLiteral(
                                  "Error when trying to create OpenGL environment.<br/> Please contact ") +
                              address));
        }
        return;
    }
    m_context->makeCurrent(this);
    m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
    m_functions->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_functions->glClear(GL_COLOR_BUFFER_BIT);

    if (!hasUsableItem()) {
        // The clip's set-up waits for its record: a clip is built at the first draw that finds
        // it filled.
        if (m_needsPlaceholder) {
            cleanOpenGLResources();
            cleanPlaceHolderStuff();
            initializePlaceHolderStuff();
            m_needsPlaceholder = false;
        }
        renderPlaceHolder(m_item != nullptr);
    } else if (m_needsRebuild) {
        cleanOpenGLResources();
        m_needsRebuild = false;
        if (allocateOpenGLResources()) {
            askForFrame();
            if (!m_paused)
                askForFrame();
            if (m_currentFrame) {
                uploadFrame();
                convertFrame();
                gradeFrame();
            }
            renderFrame(true);
        } else {
            // A clip whose resources cannot be built stays black until the next clip, rather
            // than rebuilding (and logging) at every draw.
            cleanOpenGLResources();
            qWarning() << "The preview could not be set up for" << m_item->getAsset()->name;
        }
    } else if (m_pipeline) {
        renderFrame(true);
    }
    m_context->swapBuffers(this);
    m_context->doneCurrent();
}

void OpenGLPreview::onFrameTimer()
{
    // The sound's clock may run a little slower than the timer: a frame not due yet waits.
    if (!m_paused && m_item && m_scheduled && readSoundClock(nowMs())) {
        const double early = nextFrameDue() - nowMs();
        if (early >= 1.0) {
            m_frameTimer.start(int(early));
            return;
        }
    }
    render();
}

float OpenGLPreview::currentPeriod() const
{
    const AssetMetadata* asset = m_item->getAsset();
    return framePeriod(asset->fpsNumerator, asset->fpsDenominator);
}

bool OpenGLPreview::readSoundClock(double now)
{
    if (!m_audio || !m_audio->isPlaying())
        return m_soundLocked = false;
    // The sound times the frames once it moves: until then the device is still starting.
    const double played = m_audio->playedMicroseconds() / 1000.0;
    if (played != m_lastSoundMs) {
        m_soundClock.addReading(now, played);
        m_lastSoundMs = played;
        m_lastSoundChangeMs = now;
    }
    // Sound that has run out (it may end before the picture) times the frames only while the
    // device still plays what was queued of it.
    if (m_audio->hasRunOut() &&
        (m_audio->queuedMicroseconds() <= 0 || now - m_lastSoundChangeMs > AudioClock::MaxAheadMs))
        return m_soundLocked = false;
    return m_soundLocked = m_soundClock.isValid();
}

int OpenGLPreview::framesBehind(double now, float period) const
{
    return int(std::floor((now - m_tickDueMs) / period));
}

bool OpenGLPreview::isPastDue(double now) const
{
    return m_soundClock.at(now) - m_soundAnchorMs >= m_dueTicks / 1e4;
}

double OpenGLPreview::nextFrameDue() const
{
    if (!m_soundLocked)
        return m_tickDueMs;
    // In wall-clock time: the sound's time of the next frame, less how far the sound is ahead.
    const double now = nowMs();
    return now + (m_soundAnchorMs + m_dueTicks / 1e4) - m_soundClock.at(now);
}

std::unique_ptr<Frame> OpenGLPreview::readPlayedFrame(float period)
{
    std::unique_ptr<Frame> frame(m_reader->getNextFrame(true));
    if (!frame)
        return nullptr;
    // After the frame before by the difference of their presentation times, so that a variable
    // rate keeps its own; by one average period where the times go back (a loop), are unknown,
    // or jump further than a frame lasts (a seek).
    const int64_t step = frame->timestamp - m_lastTimestamp;
    const double ticksPerMs = double(HundredNsPerSecond) / 1000.0;
    const int64_t longest =
        std::max<int64_t>(HundredNsPerSecond, int64_t(double(period) * 10.0 * ticksPerMs));
    const bool follows = m_lastTimestamp >= 0 && frame->timestamp >= 0 && step > 0 && step <= longest;
    m_dueTicks += follows ? step : int64_t(std::llround(double(period) * ticksPerMs));
    m_lastTimestamp = frame->timestamp;
    return frame;
}

void OpenGLPreview::renderFrame(bool timed)
{
    if (timed)
        m_stopwatch.start();
    const double startMs = nowMs();
    const float period = currentPeriod();
    const bool playing = !m_paused && timed;
    const bool bySound = playing && m_scheduled && readSoundClock(startMs);
    // The picture drawn is the one read at the last tick (the upload lags a frame): the GPU
    // draws it while this tick reads the next one.
    const int drawn = m_currentFrame ? m_filledFrame : -1;
    if (m_currentFrame) {
        uploadTexture();
        convertFrame();
        gradeFrame();
        m_pipeline->flush();
    }
    if (playing && m_scheduled && !bySound) {
        // Whole periods behind (a slow grade, a busy host): the frames the clock has passed
        // are decoded and dropped, not graded and shown late.
        const int behind = framesBehind(startMs, period);
        for (int i = 0; i < behind && i < MaxDroppedAtOnce; ++i) {
            const std::unique_ptr<Frame> dropped = readPlayedFrame(period);
            if (!dropped)
                break;
            ++m_droppedFrames;
            m_tickDueMs += period;
        }
    }
    if (!m_paused) {
        m_currentFrame = readPlayedFrame(period);
        // By the sound, each frame has its presentation time: the frames whose time the sound
        // has passed already are dropped likewise.
        for (int i = 0; bySound && m_currentFrame && i < MaxDroppedAtOnce && isPastDue(startMs); ++i) {
            ++m_droppedFrames;
            m_currentFrame = readPlayedFrame(period);
        }
    }
    if (m_currentFrame)
        fillPixelBuffer();
    if (timed)
        m_stopwatch.stop();
    if (drawn >= 0)
        emit frameShown(drawn);
    if (!playing)
        return;
    if (bySound) {
        const double interval = nextFrameDue() - nowMs();
        m_frameInterval = float(std::max(interval, 0.0));
        m_tickDueMs = startMs + period;
        m_frameTimer.start(int(m_frameInterval));
        return;
    }
    // Ticks keep to a schedule of whole periods, so that the timer's whole milliseconds and
    // its lateness do not add up over a long clip; a tick more than a period off starts anew.
    double late = m_scheduled ? startMs - m_tickDueMs : 0.0;
    if (late <= -period || late > period)
        late = 0.0;
    m_frameInterval = nextFrameInterval(period, m_stopwatch.elapsedMilliseconds(), late);
    m_tickDueMs = startMs - late + period;
    m_scheduled = true;
    m_frameTimer.start(int(m_frameInterval));
}

void OpenGLPreview::uploadFrame()
{
    uploadTexture();
    fillPixelBuffer();
}

void OpenGLPreview::uploadTexture()
{
    m_pipeline->uploadFromPixelBuffer();
}

void OpenGLPreview::fillPixelBuffer()
{
    m_filledFrame = m_currentFrame->frameNumber;
    QMutexLocker lock(&m_currentFrame->mutex);
    m_pipeline->fillPixelBuffer(m_currentFrame->data, m_currentFrame->dataSize(), m_currentFrame->bytesPerRow,
                                m_item->getAsset()->bytesPerTexel);
}

void OpenGLPreview::convertFrame()
{
    m_pipeline->toRGB();
}

void OpenGLPreview::gradeFrame()
{
    updateViewport();
    // Turned upright where it reaches the window (the viewport has the turned size); the
    // histogram is of the picture as stored.
    m_pipeline->gradeToBound(m_viewport, m_item->getAsset()->rotation);
}

} // namespace Velora
