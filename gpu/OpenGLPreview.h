#pragma once

#include "gpu/PlaybackTimer.h"
#include "gpu/PreviewClipResources.h"
#include "gpu/PreviewFraming.h"
#include "gpu/PreviewSurface.h"

#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <memory>

class QOpenGLDebugMessage;

namespace Velora {

class AudioPlayback;
class Frame;
class SequenceItem;
class SourceReader;

// The grading page's picture: a window that pulls packed YUY2 frames from the viewer's reader
// and draws them graded. Its context is a PreviewSurface, made at its first draw; the current
// clip's pipeline (upload through two pixel-unpack buffers, YUY2 to RGB where the frame's plan
// has it, the grade by its ShaderProcessor straight into the window) is a PreviewClipResources;
// the picture is placed by a PreviewFraming (fitted, or at 1:1 with panning) and turned upright
// by the clip's rotation. Playback paces itself with a PlaybackTimer, whose ticks a
// PlaybackSchedule times: each frame at its own presentation time, by the sound's clock while the
// clip's sound plays, else by the wall clock. Without a clip, for a clip that could not be read, and before a
// clip's first set-up, the surface shows one of the two placeholder pictures of the data root. GUI thread
// only.
//
// The levels histogram: the viewer frame hands the histogram widget's three arrays of
// ShaderProcessor::HistogramBins counts (red, green, blue) to currentItemChanged and connects
// histogramDataReady() to the widget's repaint; every graded frame fills the arrays first.
class OpenGLPreview : public QWindow
{
    Q_OBJECT

public:
    explicit OpenGLPreview(SourceReader* reader);
    ~OpenGLPreview() override;

    // The new current clip (null for none) and the histogram arrays (null for none); pauses,
    // stops the frame chain and draws.
    void currentItemChanged(SequenceItem* item, uint32_t** histogram);
    // The sound whose clock times the frames while it plays; null for the wall clock.
    void setAudioPlayback(const AudioPlayback* audio) { m_playback.setAudioPlayback(audio); }
    bool setProfileAndStock(unsigned int profileId, QString stockCode);
    bool setProfileStockAndGrain(unsigned int profileId, QString stockCode, QString grainName);

    // Null until a clip's resources were built.
    ShaderProcessor* shaderProcessor() const { return m_clip.processor(); }
    // The clip's passes and their timers; null until a clip's resources were built.
    const FramePipeline* framePipeline() const { return m_clip.pipeline(); }
    SequenceItem* currentItem() const { return m_item; }
    // Taken by the processor at each rebuild; the viewer sets the processor's flag too.
    void setHistogramBeforeLevels(bool beforeLevels) { m_histogramBeforeLevels = beforeLevels; }
    bool isPaused() const { return m_paused; }
    bool isZoomed() const { return m_framing.isZoomed(); }
    QPoint pan() const { return m_framing.pan(); }
    float frameInterval() const { return m_playback.schedule().frameInterval(); }
    bool isFrameTimerActive() const { return m_playback.isActive(); }
    // Frames read and not drawn since playback last started, to catch up with the clock.
    int droppedFrames() const { return m_playback.schedule().droppedFrames(); }
    // Whether the frames of this playback are timed by the sound's clock yet.
    bool isTimedBySound() const { return m_playback.schedule().isTimedBySound(); }
    // The viewport of the last picture drawn, in device pixels, bottom-left origin.
    QRect viewport() const { return m_viewport; }

Q_SIGNALS:
    void histogramDataReady();
    // Each draw of a frame, with its number: the reader's frames come one draw (or, when frames
    // are dropped, several) before their picture is on screen.
    void frameShown(int frame);

public Q_SLOTS:
    void render();
    void setPlayState(bool paused);
    void setZoom(bool enabled);
    void askForFrame();
    void onDebugMessageLoad(const QOpenGLDebugMessage& message);

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool initialize();
    bool initializeFormatAndContext() { return m_surface.createContext(); }
    bool initializePlaceHolderStuff() { return m_surface.createPlaceholder(); }
    void cleanPlaceHolderStuff() { m_surface.destroyPlaceholder(); }
    bool allocateOpenGLResources();
    void cleanOpenGLResources() { m_clip.release(); }
    void renderPlaceHolder(bool invalidItem);
    // The clip's set-up and its first picture, or the retry's timer after a failure.
    void setUpClip();
    void renderFrame(bool timed);
    void uploadFrame();
    void convertFrame() { m_clip.convertFrame(); }
    void gradeFrame();
    void updateViewport();
    bool hasUsableItem() const;
    // A clip whose record says its file cannot be read.
    bool hasUnreadableItem() const;
    QSize windowPixels() const;
    // The current clip's pictures as shown, turned upright; empty without a usable clip.
    QSize shownAssetSize() const;

    // Declared before the clip's objects, which are deleted with its context current.
    PreviewSurface m_surface{this};
    PreviewClipResources m_clip;
    SourceReader* m_reader;
    SequenceItem* m_item = nullptr;
    std::unique_ptr<Frame> m_currentFrame;
    PlaybackTimer m_playback;
    // Makes the draw that tries a failed set-up again.
    QTimer m_setUpRetry;
    bool m_paused = true;
    // The placeholder's resources are to be built before it is drawn next.
    bool m_needsPlaceholder = false;
    bool m_histogramBeforeLevels = false;
    // The picture's place in the window: fitted, or at 1:1 and panned.
    PreviewFraming m_framing;
    uint32_t** m_histogramOut = nullptr;
    QRect m_viewport;
};

} // namespace Velora
