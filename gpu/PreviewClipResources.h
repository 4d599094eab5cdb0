#pragma once

#include <QElapsedTimer>
#include <QRect>

#include <cstdint>
#include <memory>

class QOpenGLContext;

namespace Velora {

class Frame;
class FramePipeline;
class SequenceItem;
class ShaderProcessor;

// The current clip's GL objects in the preview window, and when they are built. They are one
// FramePipeline for the window (the packed texture, two pixel-unpack buffers, the processor at
// the source's size), set up at the first draw after the clip changed. A set-up that failed is
// tried again at the first draw a second or more after it (a passing fault must not leave the
// clip black), and said once for the clip. The steps of a draw: the texture from the buffer
// filled last, the conversion where the frame's plan has it, the grade into the viewport, the
// next frame into the other buffer. Everything runs with the window's context current.
class PreviewClipResources
{
public:
    // How long a failed set-up waits before it is tried again.
    static constexpr int RetryMs = 1000;

    PreviewClipResources();
    ~PreviewClipResources();
    PreviewClipResources(const PreviewClipResources&) = delete;
    PreviewClipResources& operator=(const PreviewClipResources&) = delete;

    // Another clip: its set-up is due at the next draw, whatever the last clip's failed.
    void clipChanged();
    bool needsSetUp() const { return m_needsSetUp; }
    // The ms a failed set-up waits yet; 0 when it may be tried now.
    int retryWaitMs() const;
    // The pipeline and the processor for the item's source, drawn into the context's window;
    // false after debug lines naming the step that failed, and after a warning the first time
    // for the clip. The processor is told the histogram's arrays.
    bool setUp(QOpenGLContext* context, const SequenceItem* item, uint32_t** histogram);
    // Deletes the objects, with the context current.
    void release();

    bool isReady() const { return m_pipeline != nullptr; }
    FramePipeline* pipeline() const { return m_pipeline.get(); }
    // Null until a set-up succeeded.
    ShaderProcessor* processor() const;

    // The steps of a draw.
    void uploadTexture();
    // The frame into the other pixel buffer.
    void fillPixelBuffer(Frame& frame);
    // The number of the frame in the pixel buffer filled last; -1 when none is.
    int filledFrame() const { return m_filledFrame; }
    void convertFrame();
    // Into viewport, turned upright by rotation (the viewport has the turned size); the
    // histogram is of the picture as stored.
    void gradeFrame(const QRect& viewport, uint32_t rotation);
    // Starts the GPU on what was drawn, so that the caller's own work overlaps it.
    void flush();

private:
    bool initializeOpenGLTexture();
    bool initializeOpenGLPBO(const SequenceItem* item);
    bool initializeOpenGLFBO();

    std::unique_ptr<FramePipeline> m_pipeline;
    bool m_needsSetUp = false;
    QElapsedTimer m_failedAt;
    int m_filledFrame = -1;
    int m_bytesPerTexel = 4;
};

} // namespace Velora
