#pragma once

#include "gpu/PlaybackSchedule.h"
#include "gpu/PreviewFraming.h"
#include "records/Stopwatch.h"

#include <QElapsedTimer>
#include <QOpenGLFunctions_4_0_Core>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <cstdint>
#include <memory>

class QOpenGLContext;
class QOpenGLDebugLogger;
class QOpenGLDebugMessage;

namespace Velora {

class AudioPlayback;
class Frame;
class FramePipeline;
class PlaceholderPainter;
class SequenceItem;
class ShaderProcessor;
class SourceReader;

// The grading page's picture: a window with its own OpenGL 4.0 core context that pulls packed
// YUY2 frames from the viewer's reader and runs them through a FramePipeline of its own (upload
// through two pixel-unpack buffers, YUY2 to RGB, the grade by its ShaderProcessor straight into
// the window), placed by a PreviewFraming (fitted, or at 1:1 with panning), turned upright by
// the clip's rotation. Playback paces itself with a precise single-shot timer whose ticks a
// PlaybackSchedule times: by the sound's clock while the clip's sound plays, else by the average
// frame period. Without a clip, or for a clip that could not be read, a PlaceholderPainter shows
// one of the two placeholder pictures of the data root. GUI thread only.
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
    void setAudioPlayback(const AudioPlayback* audio) { m_audio = audio; }
    bool setProfileAndStock(unsigned int profileId, QString stockCode);
    bool setProfileStockAndGrain(unsigned int profileId, QString stockCode, QString grainName);

    // Null until a clip's resources were built.
    ShaderProcessor* shaderProcessor() const;
    // The clip's passes and their timers; null until a clip's resources were built.
    const FramePipeline* framePipeline() const { return m_pipeline.get(); }
    SequenceItem* currentItem() const { return m_item; }
    // Taken by the processor at each rebuild; the viewer sets the processor's flag too.
    void setHistogramBeforeLevels(bool beforeLevels) { m_histogramBeforeLevels = beforeLevels; }
    bool histogramBeforeLevels() const { return m_histogramBeforeLevels; }
    bool isPaused() const { return m_paused; }
    bool isZoomed() const { return m_framing.isZoomed(); }
    QPoint pan() const { return m_framing.pan(); }
    float frameInterval() const { return m_schedule.frameInterval(); }
    bool isFrameTimerActive() const { return m_frameTimer.isActive(); }
    // Frames read and not drawn since playback last started, to catch up with the clock.
    int droppedFrames() const { return m_schedule.droppedFrames(); }
    // Whether the frames of this playback are timed by the sound's clock yet.
    bool isTimedBySound() const { return m_schedule.isTimedBySound(); }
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

private Q_SLOTS:
    void onFrameTimer();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool initialize();
    bool initializeFormatAndContext();
    bool initializePlaceHolderStuff();
    void cleanPlaceHolderStuff();
    bool allocateOpenGLResources();
    bool initializeOpenGLTexture();
    bool initializeOpenGLPBO();
    bool initializeOpenGLFBO();
    void cleanOpenGLResources();
    void renderPlaceHolder(bool invalidItem);
    void renderFrame(bool timed);
    void uploadFrame();
    // The two halves of an upload: the texture from the buffer filled last, and the current
    // frame into the other buffer.
    void uploadTexture();
    void fillPixelBuffer();
    void convertFrame();
    void gradeFrame();
    void updateViewport();
    bool hasUsableItem() const;
    QSize windowPixels() const;
    // The current clip's pictures as shown, turned upright; empty without a usable clip.
    QSize shownAssetSize() const;
    double nowMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // The sound's device as it is now; not playing without sound.
    PlaybackSchedule::Sound soundReading() const;

    // Before the GL objects it made, which the context's owner deletes with it current.
    std::unique_ptr<QOpenGLContext> m_context;
    // The clip's textures, pixel buffers, framebuffer and processor; made anew at every rebuild.
    std::unique_ptr<FramePipeline> m_pipeline;
    std::unique_ptr<QOpenGLDebugLogger> m_debugLogger;
    std::unique_ptr<QOpenGLFunctions_4_0_Core> m_functions;
    std::unique_ptr<PlaceholderPainter> m_placeholder;
    SourceReader* m_reader;
    SequenceItem* m_item = nullptr;
    std::unique_ptr<Frame> m_currentFrame;
    Stopwatch m_stopwatch;
    QTimer m_frameTimer;
    bool m_paused = true;
    bool m_needsRebuild = false;
    // Something has been swapped onto the window since it was last exposed.
    bool m_pictureShown = false;
    // A set-up that failed is tried again at the next draw a second or more after it (a passing
    // fault must not leave the clip black); the timer makes that draw come.
    QElapsedTimer m_setUpFailed;
    QTimer m_setUpRetry;
    // The placeholder's resources are to be built before it is drawn next.
    bool m_needsPlaceholder = false;
    bool m_histogramBeforeLevels = false;
    // The picture's place in the window: fitted, or at 1:1 and panned.
    PreviewFraming m_framing;
    uint32_t** m_histogramOut = nullptr;
    QRect m_viewport;
    // The clock of the playback's ticks, and the sound whose clock times them while it plays.
    QElapsedTimer m_clock;
    PlaybackSchedule m_schedule;
    const AudioPlayback* m_audio = nullptr;
    // The number of the frame in the pixel buffer filled last; -1 when none is.
    int m_filledFrame = -1;
};

} // namespace Velora
