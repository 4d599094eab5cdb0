#pragma once

#include "render/ExportNaming.h"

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
// off-screen surface with its own frame pipeline. A frame of packed YUY2 is uploaded,
// converted to RGB, graded at the output size and converted back to packed YUY2.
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
    // The passes, for the export loops, on the render thread; the conversions run where the
    // frame's plan has them. pixels null uploads currentFrame; a row length of 0 means the
    // asset's bytes per row.
    void uploadFrame(const uint8_t* pixels, const int32_t* bytesPerRow);
    void colorConvertToRGB();
    void gradeFrame();
    void colorConvertToYUY2();
    // Reads the packed YUY2 output frame (output width x 2 bytes a row) into pixels.
    void readYUY2Frame(uint8_t* pixels);
    // Reads the graded RGBA picture, top row first, into pixels.
    void readRGBAFrame(uint8_t* pixels);
    // A movie's frame after its upload: the three passes, the packed YUY2 picture read back into
    // pixels, and the context released.
    void renderMovieFrame(uint8_t* pixels);
    void flushFrame();
    // The YUV matrix the graded picture is converted back with: the one the movie is tagged with.
    void setOutputMatrix(int matrix);
    // The size the clip is exported at (t_OutputSettings::sizeFor), once initialized.
    QSize outputSize() const { return m_outputSize; }

    ExportNaming naming() const;
    QString outputFilePath() const;

    bool makeCurrent();
    // Swaps the surface's buffers and releases the context, as every frame ends.
    void doneCurrent();
    // Releases the context without a swap, when a frame is given up.
    void releaseContext();

protected:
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
