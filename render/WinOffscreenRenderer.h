#pragma once

#include "media/WinSourceReader.h"
#include "platform/WinTypes.h"
#include "render/ExportClip.h"
#include "render/ImageSequenceExport.h"
#include "render/LibAVMovieExport.h"
#include "render/MediaFoundationMovieExport.h"
#include "render/MovieSink.h"
#include "render/OffscreenRenderer.h"
#include "render/PendingOutput.h"

#include <QString>

#include <atomic>

class QOpenGLDebugMessage;

namespace Velora {

// The export of one queued clip: a movie through the sink writer, decoded by Media Foundation
// or by FFmpeg, or a TIFF image sequence. Each kind is a class of its own; the renderer sets
// up the GPU half, the reader and the sink, and runs the kind the clip needs.
class WinOffscreenRenderer : public OffscreenRenderer
{
    Q_OBJECT
public:
    WinOffscreenRenderer(std::atomic<bool>* running, QOffscreenSurface* surface);
    ~WinOffscreenRenderer() override;

    // Why the last step failed, as plain text for the clip's queue row.
    const QString& errorText() const { return m_clip.errorText(); }
    // What a finished export has to say of its source, as plain text for the row; empty when nothing.
    const QString& notice() const { return m_clip.notice(); }
    // Removes what this export wrote, after it failed or was cancelled: the movie file its sink
    // writer created, or the sequence's files and the folder it made. Nothing else.
    void discardOutput();

public Q_SLOTS:
    bool initialize(const Velora::SequenceItem* item, const Velora::t_OutputSettings* settings) override;
    bool runVideoMode() override;
    bool runImageMode() override;
    void onDebugMessageLoad(const QOpenGLDebugMessage& message);

private:
    bool initializeRenderer();
    bool initializeSinkWriter();
    HRESULT mapStreamsMediaFoundation();
    HRESULT mapStreamsLibAV();
    bool runVideoModeMediaFoundation();
    bool runVideoModeLibAV();

    DecodingApi m_api = DecodingApi::None;
    ExportClip m_clip;
    // Before the sink, which writes it, so that the sink has closed the file when it goes.
    PendingOutput m_movieOutput;
    MovieSink m_sink;
    MediaFoundationMovieExport m_mediaFoundationMovie;
    LibAVMovieExport m_libAVMovie;
    ImageSequenceExport m_imageSequence;
};

} // namespace Velora
