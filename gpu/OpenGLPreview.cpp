#include "gpu/OpenGLPreview.h"

#include "gpu/ShaderProcessor.h"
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
#include <QOpenGLDebugMessage>

namespace Velora {

OpenGLPreview::OpenGLPreview(SourceReader* reader) : m_reader(reader)
{
    setSurfaceType(QSurface::OpenGLSurface);
    connect(&m_playback, &PlaybackTimer::due, this, &OpenGLPreview::render);
    m_setUpRetry.setSingleShot(true);
    m_setUpRetry.setTimerType(Qt::PreciseTimer);
    connect(&m_setUpRetry, &QTimer::timeout, this, &OpenGLPreview::render);
    // Ready before the page first shows, so that its first exposure draws at once.
    QTimer::singleShot(0, this, [this] {
        if (m_surface.prepare())
            m_needsPlaceholder = false;
    });
}

OpenGLPreview::~OpenGLPreview()
{
    m_playback.stop();
    if (!m_surface.isCreated())
        return;
    m_surface.makeCurrent();
    cleanOpenGLResources();
    cleanPlaceHolderStuff();
    destroy();
    m_surface.destroy();
}

void OpenGLPreview::currentItemChanged(SequenceItem* item, uint32_t** histogram)
{
    if (item)
        qDebug() << "New current item set in Preview" << item->getUuid();
    // A tick armed for the last clip must not read it: the Model may free it once this
    // notification has been handled.
    m_playback.stop();
    m_clip.clipChanged();
    m_setUpRetry.stop();
    m_needsPlaceholder = true;
    m_paused = true;
    m_framing.resetPan();
    m_histogramOut = histogram;
    m_item = item;
    // A record the metadata service has not filled yet shows the no-clip picture; the first draw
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
    m_playback.restart(!paused, m_currentFrame ? m_currentFrame->timestamp : -1);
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
        m_playback.frameSought(m_currentFrame->timestamp);
}

void OpenGLPreview::onDebugMessageLoad(const QOpenGLDebugMessage& message)
{
    qDebug() << message;
}

void OpenGLPreview::exposeEvent(QExposeEvent*)
{
    m_surface.exposureChanged(isExposed());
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

bool OpenGLPreview::hasUnreadableItem() const
{
    const AssetMetadata* asset = m_item ? m_item->getAsset() : nullptr;
    return m_item && (!asset || (MetadataManager::instance()->isFilled(asset) && !asset->valid));
}

void OpenGLPreview::updateViewport()
{
    if (!m_surface.isCurrent())
        return;
    m_viewport = m_framing.viewport(windowPixels(), shownAssetSize());
    m_surface.setViewport(m_viewport);
}

bool OpenGLPreview::initialize()
{
    if (!initializeFormatAndContext()) {
        qDebug() << "Format and/or context init error";
        return false;
    }
    return m_surface.createFunctions() && initializePlaceHolderStuff();
}

void OpenGLPreview::renderPlaceHolder(bool invalidItem)
{
    updateViewport();
    m_surface.drawPlaceholder(invalidItem);
}

bool OpenGLPreview::allocateOpenGLResources()
{
    if (!m_clip.setUp(m_surface.context(), m_item, m_histogramOut))
        return false;
    ShaderProcessor* processor = m_clip.processor();
    connect(processor, &ShaderProcessor::histogramDataReady, this, &OpenGLPreview::histogramDataReady);
    processor->setGrainAnimated(!m_paused);
    processor->setHistogramBeforeLevels(m_histogramBeforeLevels);
    return true;
}

void OpenGLPreview::render()
{
    if (!isExposed()) {
        qDebug() << "Not exposed, skipping render";
        return;
    }
    if (!m_surface.isCreated() && !initialize()) {
        // No built-in address: the message names whatever the user's settings give.
        const QString address = UserSettings().value(SettingsKeys::SupportAddress).toString();
        qFatal("%s", qPrintable(QStringLiteral("Error when trying to create OpenGL environment.<br/> "
                                               "Please contact ") +
                                address));
    }
    // Drawn at once, at the draw that made the context too: until the first swap the window
    // shows whatever was on the screen.
    m_surface.beginDraw();
    if (!hasUsableItem()) {
        // The clip's set-up waits for its record: a clip is built at the first draw that finds
        // it filled.
        if (m_needsPlaceholder) {
            cleanOpenGLResources();
            cleanPlaceHolderStuff();
            initializePlaceHolderStuff();
            m_needsPlaceholder = false;
        }
        renderPlaceHolder(hasUnreadableItem());
    } else if (m_clip.needsSetUp()) {
        setUpClip();
    } else if (m_clip.isReady()) {
        renderFrame(true);
    }
    m_surface.present();
    m_surface.doneCurrent();
}

void OpenGLPreview::setUpClip()
{
    if (const int wait = m_clip.retryWaitMs()) {
        // Too soon after a failure: the retry's own draw comes.
        if (!m_setUpRetry.isActive())
            m_setUpRetry.start(wait);
        return;
    }
    if (!m_surface.hasShownPicture()) {
        // The clip's set-up compiles its programs, which takes seconds in software GL: the
        // no-clip picture shows meanwhile, not what was on the screen before (nor the one that
        // says the clip cannot be read).
        renderPlaceHolder(false);
        m_surface.present();
        m_surface.beginDraw();
    }
    if (!allocateOpenGLResources()) {
        // Black until the retry's draw.
        m_setUpRetry.start(PreviewClipResources::RetryMs);
        return;
    }
    askForFrame();
    if (!m_paused)
        askForFrame();
    if (m_currentFrame) {
        uploadFrame();
        convertFrame();
        gradeFrame();
    }
    renderFrame(true);
}

void OpenGLPreview::renderFrame(bool timed)
{
    m_playback.beginDraw(*m_item->getAsset(), timed, !m_paused);
    // The picture drawn is the one read at the last tick (the upload lags a frame): the GPU
    // draws it while this tick reads the next one.
    const int drawn = m_currentFrame ? m_clip.filledFrame() : -1;
    if (m_currentFrame) {
        m_clip.uploadTexture();
        convertFrame();
        gradeFrame();
        m_clip.flush();
    }
    if (!m_paused)
        m_playback.readFrames([this](int64_t* timestamp) {
            m_currentFrame.reset(m_reader->getNextFrame(true));
            if (m_currentFrame)
                *timestamp = m_currentFrame->timestamp;
            return m_currentFrame != nullptr;
        });
    if (m_currentFrame)
        m_clip.fillPixelBuffer(*m_currentFrame);
    m_playback.endWork();
    if (drawn >= 0)
        emit frameShown(drawn);
    m_playback.armNextTick();
}

void OpenGLPreview::uploadFrame()
{
    m_clip.uploadTexture();
    m_clip.fillPixelBuffer(*m_currentFrame);
}

void OpenGLPreview::gradeFrame()
{
    updateViewport();
    m_clip.gradeFrame(m_viewport, m_item->getAsset()->rotation);
}

} // namespace Velora
