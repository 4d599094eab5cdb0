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

// The size from which glibc gives a block a mapping of its own, which goes back to the system
// when freed; its own threshold moves up to the largest block freed so far, 32 MB at most.
// A movie export takes a megabyte: x264's pictures, taken after larger blocks were freed, would
// otherwise land in heaps whose freed middles are never given back (50 MB of a full-look
// export's peak), and the pictures of each frame are kept for the next by MfBlockPool. Elsewhere
// (an image sequence, whose TIFF writer copies every picture into a new block, and the program
// after an export) blocks up to 32 MB come from the heaps, as in glibc's own steady state: a
// fresh mapping is handed over page by page at every frame.
constexpr int MovieMapping = int(MfBlockPool::SmallestKept);
constexpr int HeapMapping = 32 << 20;

void mapFrom(int bytes)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, bytes);
    mallopt(M_TRIM_THRESHOLD, 2 * bytes);
#else
    Q_UNUSED(bytes);
#endif
}

// glibc keeps freed memory in the arenas of the threads that used it, where other threads cannot
// reuse it: it goes back to the system before the encoder takes its frames (the clip's metadata
// reads and the reader's first decode have freed their pictures by then) and after the export.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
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
    mapFrom(HeapMapping);
    releaseFreedMemory();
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
    releaseFreedMemory();
    mapFrom(m_imageMode ? HeapMapping : MovieMapping);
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
