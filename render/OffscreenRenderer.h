#pragma once

#include "render/ExportNaming.h"
#include "render/ScopedContext.h"

#include <QObject>
#include <QOpenGLFunctions_4_0_Core>
#include <QSize>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QUuid;

namespace Velora {

class Frame;
class FramePipeline;
class SequenceItem;
struct t_OutputSettings;

// The GPU half of the export of one clip: a hidden OpenGL 4.0 core context on the run's
// off-screen surface with its own frame pipeline, whose one frame chain grades each uploaded
// frame of packed YUY2 at the output size into a movie's packed YUY2 or a sequence's RGBA.
// Everything runs on the render thread.
class OffscreenRenderer : public QObject
{
    Q_OBJECT
public:
    explicit OffscreenRenderer(QOffscreenSurface* surface);
    ~OffscreenRenderer() override;

    // The base name the run gave this clip's output; empty keeps the source file's base.
    void setOutputBaseName(const QString& base) { m_outputBase = base; }

public Q_SLOTS:
    virtual bool initialize(const Velora::SequenceItem* item, const Velora::t_OutputSettings* settings) = 0;
    virtual bool runVideoMode() = 0;
    virtual bool runImageMode() = 0;

Q_SIGNALS:
    // status: frames written so far (0 or more), or a render status (-1 queued, -41 finalising,
    // -42 done).
    void progressUpdated(const QUuid* item, int status);

public:
    // The frame chain, for the export loops, on the render thread, with the context current
    // (currentContext). A movie's frame: its packed YUY2 rows uploaded (a row length of 0 or
    // none: the asset's bytes per row), graded through the passes of the pipeline's plan and read
    // back as packed YUY2 (output width x 2 bytes a row) into yuy2.
    void renderMovieFrame(const uint8_t* pixels, const int32_t* bytesPerRow, uint8_t* yuy2);
    // A sequence's frame, currentFrame, graded and its passes started; then its RGBA picture,
    // top row first, read into pixels.
    void drawSequenceFrame();
    void readRGBAFrame(uint8_t* pixels);
    // The YUV matrix the graded picture is converted back with: the one the movie is tagged with.
    void setOutputMatrix(int matrix);
    // The size the clip is exported at (t_OutputSettings::sizeFor), once initialized.
    QSize outputSize() const { return m_outputSize; }

    ExportNaming naming() const;
    QString outputFilePath() const;

    // The context current on the run's surface while the holder lives; it swaps the buffers and
    // releases the context when it goes.
    ScopedContext currentContext();

protected:
    // A frame's rows: as given, or the asset's bytes per row; and its texels' bytes.
    int rowLength(const int32_t* bytesPerRow) const;
    int bytesPerTexel() const;
    bool initializeOpenGL();
    bool initializeOpenGLTexture();
    bool initializeOpenGLFBO();

    std::unique_ptr<QOpenGLFunctions_4_0_Core> m_functions;
    std::unique_ptr<QOpenGLContext> m_context;
    QOffscreenSurface* m_surface;
    bool m_imageMode = false;
    // The shader processor and the frame objects; the passes are its own.
    std::unique_ptr<FramePipeline> m_pipeline;
    const SequenceItem* m_item = nullptr;
    const t_OutputSettings* m_settings = nullptr;
    QSize m_outputSize;
    // The frame taken from the source reader and being exported (image sequence only).
    std::unique_ptr<Frame> m_currentFrame;
    QString m_outputBase;
};

} // namespace Velora
