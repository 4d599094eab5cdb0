#include "gpu/OpenGLPreview.h"

#include "gpu/FramePipeline.h"
#include "gpu/PlaceholderPainter.h"
#include "gpu/ShaderProcessor.h"
#include "media/AudioPlayback.h"
#include "media/Frame.h"
#include "media/MetadataManager.h"
#include "media/SourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"

#include <QDebug>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>

#include <algorithm>

namespace Velora {

namespace {

// How long a failed set-up waits before it is tried again.
constexpr int SetUpRetryMs = 1000;

} // namespace

OpenGLPreview::OpenGLPreview(SourceReader* reader) : m_reader(reader)
{
    setSurfaceType(QSurface::OpenGLSurface);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &OpenGLPreview::onFrameTimer);
    m_setUpRetry.setSingleShot(true);
    m_setUpRetry.setTimerType(Qt::PreciseTimer);
    connect(&m_setUpRetry, &QTimer::timeout, this, &OpenGLPreview::render);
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
        m_placeholder.reset();
        m_functions.reset();
        m_context->doneCurrent();
        m_context.reset();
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
    m_schedule.unschedule();
    m_needsRebuild = true;
    m_setUpFailed.invalidate();
    m_setUpRetry.stop();
    m_needsPlaceholder = true;
    m_paused = true;
    m_framing.resetPan();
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
    // Frame 0 of this playback goes with the sound heard when it starts.
    m_schedule.restart(nowMs(), soundReading().playedMs, m_currentFrame ? m_currentFrame->timestamp : -1,
                       !paused);
    if (ShaderProcessor* processor = shaderProcessor())
        processor->setGrainAnimated(!paused);
    render();
}

void OpenGLPreview::setZoom(bool enabled)
{
    if (!m_framing.setZoom(enabled))
        return;
    setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (m_paused)
        render();
}

void OpenGLPreview::askForFrame()
{
    m_currentFrame.reset(m_reader->getNextFrame(true));
    // A frame sought during playback is shown when the one it replaces was due.
    if (m_currentFrame)
        m_schedule.frameSought(m_currentFrame->timestamp);
}

void OpenGLPreview::onDebugMessageLoad(const QOpenGLDebugMessage& message)
{
    qDebug() << message;
}

// ---- Events

void OpenGLPreview::exposeEvent(QExposeEvent*)
{
    if (!isExposed())
        m_pictureShown = false;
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
    if (m_framing.press(event->button(), event->pos()))
        setCursor(Qt::ClosedHandCursor);
}

void OpenGLPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_framing.release(event->button()))
        setCursor(Qt::OpenHandCursor);
}

void OpenGLPreview::mouseMoveEvent(QMouseEvent* event)
{
    // Drawn at the new pan, so that a paused picture follows the pointer to where the drag ends.
    if (m_item && m_framing.move(event->pos(), shownAssetSize(), windowPixels()) && m_paused)
        render();
}

// ---- Geometry

QSize OpenGLPreview::windowPixels() const
{
    const qreal ratio = devicePixelRatio();
    return QSize(int(width() * ratio), int(height() * ratio));
}

QSize OpenGLPreview::shownAssetSize() const
{
    const AssetMetadata* asset = hasUsableItem() ? m_item->getAsset() : nullptr;
    return asset ? asset->shownSize() : QSize();
}

bool OpenGLPreview::hasUsableItem() const
{
    const AssetMetadata* asset = m_item ? m_item->getAsset() : nullptr;
    return asset && MetadataManager::instance()->isFilled(asset) && asset->valid;
}

void OpenGLPreview::updateViewport()
{
    if (!m_functions || !m_context || QOpenGLContext::currentContext() != m_context.get())
        return;
    m_viewport = m_framing.viewport(windowPixels(), shownAssetSize());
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

    m_context.reset(new QOpenGLContext);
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

bool OpenGLPreview::initializePlaceHolderStuff()
{
    m_placeholder.reset(new PlaceholderPainter(m_functions.get()));
    return m_placeholder->create();
}

void OpenGLPreview::cleanPlaceHolderStuff()
{
    if (m_placeholder)
        m_placeholder->destroy();
}

void OpenGLPreview::renderPlaceHolder(bool invalidItem)
{
    updateViewport();
    m_placeholder->draw(invalidItem);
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
    m_pipeline->setOutput(FramePlan::WindowOutput, m_context->defaultFramebufferObject());
    m_pipeline->setFusesPasses(true);
    // The grade's output is the source size.
    m_pipeline->setProcessor(std::unique_ptr<ShaderProcessor>(new ShaderProcessor(m_context.get())),
                             asset->width, asset->height, asset->colorRange, asset->width, asset->height);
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
        // Drawn at once: until the first swap the window shows whatever was on the screen.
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
    } else if (m_needsRebuild && m_setUpFailed.isValid() && m_setUpFailed.elapsed() < SetUpRetryMs) {
        // Too soon after a failure: the retry's own draw comes.
        if (!m_setUpRetry.isActive())
            m_setUpRetry.start(int(SetUpRetryMs - m_setUpFailed.elapsed()));
    } else if (m_needsRebuild) {
        if (!m_pictureShown) {
            // The clip's set-up compiles its programs, which takes seconds in software GL: the
            // placeholder shows meanwhile, not what was on the screen before.
            renderPlaceHolder(true);
            m_context->swapBuffers(this);
            m_pictureShown = true;
            m_context->makeCurrent(this);
            m_functions->glBindFramebuffer(GL_FRAMEBUFFER, m_context->defaultFramebufferObject());
            m_functions->glClear(GL_COLOR_BUFFER_BIT);
        }
        cleanOpenGLResources();
        m_needsRebuild = false;
        if (allocateOpenGLResources()) {
            m_setUpFailed.invalidate();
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
            // Black until the set-up is tried again, a second on; said once for the clip.
            cleanOpenGLResources();
            if (!m_setUpFailed.isValid())
                qWarning() << "The preview could not be set up for" << m_item->getAsset()->name;
            m_setUpFailed.start();
            m_needsRebuild = true;
            m_setUpRetry.start(SetUpRetryMs);
        }
    } else if (m_pipeline) {
        renderFrame(true);
    }
    m_context->swapBuffers(this);
    m_pictureShown = true;
    m_context->doneCurrent();
}

void OpenGLPreview::onFrameTimer()
{
    if (!m_paused && m_item) {
        const double wait = m_schedule.waitBeforeTick(nowMs(), soundReading());
        if (wait >= 1.0) {
            m_frameTimer.start(int(wait));
            return;
        }
    }
    render();
}

PlaybackSchedule::Sound OpenGLPreview::soundReading() const
{
    PlaybackSchedule::Sound sound;
    if (m_audio) {
        sound.playing = m_audio->isPlaying();
        sound.playedMs = m_audio->playedMicroseconds() / 1000.0;
        sound.runOut = m_audio->hasRunOut();
        sound.queuedMs = m_audio->queuedMicroseconds() / 1000.0;
    }
    return sound;
}

void OpenGLPreview::renderFrame(bool timed)
{
    if (timed)
        m_stopwatch.start();
    const double startMs = nowMs();
    const AssetMetadata* asset = m_item->getAsset();
    // A variable rate's pictures come at its average rate: its frames count at its fast one.
    if (asset->hasVariableRate())
        m_schedule.setPeriod(
            PlaybackSchedule::framePeriod(asset->averageFpsNumerator, asset->averageFpsDenominator));
    else
        m_schedule.setPeriod(PlaybackSchedule::framePeriod(asset->fpsNumerator, asset->fpsDenominator));
    const bool playing = !m_paused && timed;
    const bool bySound = playing && m_schedule.beginTick(startMs, soundReading());
    // The picture drawn is the one read at the last tick (the upload lags a frame): the GPU
    // draws it while this tick reads the next one.
    const int drawn = m_currentFrame ? m_filledFrame : -1;
    if (m_currentFrame) {
        uploadTexture();
        convertFrame();
        gradeFrame();
        m_pipeline->flush();
    }
    if (!m_paused)
        m_schedule.readFrames(startMs, bySound, [this](int64_t* timestamp) {
            m_currentFrame.reset(m_reader->getNextFrame(true));
            if (m_currentFrame)
                *timestamp = m_currentFrame->timestamp;
            return m_currentFrame != nullptr;
        });
    if (m_currentFrame)
        fillPixelBuffer();
    if (timed)
        m_stopwatch.stop();
    if (drawn >= 0)
        emit frameShown(drawn);
    if (playing)
        m_frameTimer.start(
            int(m_schedule.endTick(startMs, nowMs(), m_stopwatch.elapsedMilliseconds(), bySound)));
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
    // This frame's plan: straight from the packed texture while the look needs no blur.
    if (m_pipeline->planWindowFrame().convertsToRGB())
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
