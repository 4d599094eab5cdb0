#include "render/WinOffscreenRenderer.h"

#include "platform/SystemErrorText.h"
#include "platform/mf/MfBlockPool.h"
#include "records/SequenceItem.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QOpenGLDebugMessage>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Velora {

namespace {

// The clip's metadata reads and the reader's first decode have freed their pictures by now, but
// glibc keeps freed memory in the arenas of the threads that used it, where the encoder's
// threads cannot reuse it: it goes back to the system before the encoder takes its frames.
//
// Then the size from which a block is the system's own mapping, freed when it is, is chosen for
// the export (glibc's own moves up to the largest block freed so far). For a movie it is a
// megabyte: x264's pictures, taken after larger blocks were freed, would otherwise land in heaps
// whose freed middles are never given back (50 MB of a full-look export's peak), and the
// pictures of each frame are kept for the next by MfBlockPool. An image sequence's writer copies
// every picture into a new one (Qt's TIFF writer), which a mapping would hand over page by page
// at every frame: there blocks up to glibc's own largest threshold come from the heaps.
void prepareMemory(bool movie)
{
#ifdef __GLIBC__
    malloc_trim(0);
    const int fromSystem = movie ? int(MfBlockPool::SmallestKept) : 32 << 20;
    mallopt(M_MMAP_THRESHOLD, fromSystem);
    mallopt(M_TRIM_THRESHOLD, 2 * fromSystem);
#else
    Q_UNUSED(movie);
#endif
}

} // namespace

WinOffscreenRenderer::WinOffscreenRenderer(std::atomic<bool>* running, QOffscreenSurface* surface)
    : OffscreenRenderer(surface), m_clip(*this, running), m_sink(m_clip),
      m_mediaFoundationMovie(m_clip, m_sink), m_libAVMovie(m_clip, m_sink),
      m_imageSequence(m_clip, m_currentFrame)
{
}

WinOffscreenRenderer::~WinOffscreenRenderer()
{
    MfBlockPool::release();
}

void WinOffscreenRenderer::onDebugMessageLoad(const QOpenGLDebugMessage& message)
{
    qDebug() << message;
}

bool WinOffscreenRenderer::initialize(const SequenceItem* item, const t_OutputSettings* settings)
{
    m_item = item;
    m_settings = settings;
    m_clip.setClip(item, settings);
    return initializeRenderer();
}

bool WinOffscreenRenderer::initializeRenderer()
{
    m_imageMode = m_settings->movie == 0;
    if (!initializeOpenGL()) {
        m_clip.critical("Can't initialize openGL for on disk rendering.");
        return false;
    }
    if (!m_clip.openReader()) {
        m_clip.critical("Can't initialize source reader for on disk rendering.");
        return false;
    }
    m_api = m_clip.reader().decodingApi();
    qDebug() << "API used:" << int(m_api);
    // The FFmpeg movie loop opens decoders of its own: the reader's would only hold their
    // threads and pictures.
    if (!m_imageMode && m_api == DecodingApi::FFmpeg)
        m_clip.reader().releaseDecoders();
    prepareMemory(!m_imageMode);
    if (!m_imageMode && !initializeSinkWriter())
        return false;
    return true;
}

bool WinOffscreenRenderer::initializeSinkWriter()
{
    if (!m_sink.create(m_movieOutput, naming().movieFilePath()))
        return false;
    const HRESULT hr = m_api == DecodingApi::MediaFoundation ? mapStreamsMediaFoundation()
                       : m_api == DecodingApi::FFmpeg        ? mapStreamsLibAV()
                                                             : HRESULT(-1);
    if (FAILED(hr)) {
        static const char mappingFailed[] = "Failed to map input and/or output streams.<br />Try different "
                                            "settings (ie. resolution, etc.).<br />Error:";
        const QString text = systemErrorText(hr);
        if (!text.isEmpty())
            qCritical().noquote() << mappingFailed << text;
        const QString reason = m_clip.errorText().isEmpty() ? text : m_clip.errorText();
        m_clip.setErrorText(ExportClip::plainText(QString::fromLatin1(mappingFailed)) + " " + reason);
        return false;
    }
    setOutputMatrix(m_sink.movieColour().matrix);
    return true;
}

HRESULT WinOffscreenRenderer::mapStreamsMediaFoundation()
{
    return m_mediaFoundationMovie.mapStreams();
}

HRESULT WinOffscreenRenderer::mapStreamsLibAV()
{
    return m_libAVMovie.mapStreams();
}

bool WinOffscreenRenderer::runVideoMode()
{
    if (m_api == DecodingApi::MediaFoundation)
        return runVideoModeMediaFoundation();
    if (m_api == DecodingApi::FFmpeg)
        return runVideoModeLibAV();
    return false;
}

bool WinOffscreenRenderer::runVideoModeMediaFoundation()
{
    return m_mediaFoundationMovie.run();
}

bool WinOffscreenRenderer::runVideoModeLibAV()
{
    return m_libAVMovie.run();
}

bool WinOffscreenRenderer::runImageMode()
{
    return m_imageSequence.run();
}

void WinOffscreenRenderer::discardOutput()
{
    m_sink.discard();
    m_movieOutput.discard();
    m_imageSequence.discard();
}

} // namespace Velora
