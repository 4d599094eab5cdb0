#pragma once

#include "platform/WinTypes.h"
#include "platform/mf/MFTypes.h"
#include "render/OffscreenRenderer.h"

#include <QMap>
#include <QSet>

#include <atomic>
#include <vector>

class QOpenGLDebugMessage;
struct AVFormatContext;

namespace Velora {

struct IMFAttributes;
struct IMFMediaType;
struct IMFSample;
struct IMFSinkWriter;
class Stopwatch;
class WinSourceReader;

// The export of one queued clip: a movie through the sink writer, decoded by Media Foundation
// or by FFmpeg, or a TIFF image sequence.
class WinOffscreenRenderer : public OffscreenRenderer
{
    Q_OBJECT
public:
    // A read error that persists ends the export after this many attempts in a row.
    static constexpr int ReadRetries = 64;

    WinOffscreenRenderer(std::atomic<bool>* running, QOffscreenSurface* surface);
    ~WinOffscreenRenderer() override;

public Q_SLOTS:
    bool initialize(const Velora::SequenceItem* item, const Velora::t_OutputSettings* settings) override;
    bool runVideoMode() override;
    bool runImageMode() override;
    void onDebugMessageLoad(const QOpenGLDebugMessage& message);

private:
    bool initializeRenderer();
    bool initializeSinkWriter();
    HRESULT mapStreamsMediaFoundation();
    HRESULT createAudioOutputType(IMFMediaType* type);
    HRESULT createVideoOutputType(IMFMediaType* type);
    // The video attributes the output and input types share: size, rate, progressive, square pixels.
    HRESULT setVideoFormat(IMFMediaType* type, const GUID& subtype);
    HRESULT setInputMediaType(DWORD index, const GUID& majorType);
    void setVideoInputTypeAndEncoderAttributes(IMFMediaType* type, IMFAttributes* attributes);
    HRESULT mapStreamsLibAV();
    HRESULT createOutputMediaType(IMFMediaType* type);

    bool runVideoModeMediaFoundation();
    HRESULT processVideoSampleMediaFoundation(IMFSample* sample, DWORD index);
    HRESULT sendFrameToSinkWriter(DWORD index, LONGLONG duration);
    HRESULT sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index);
    bool runVideoModeLibAV();

    // The first part of every movie loop: the running times, the frame buffer and the seek to
    // the starting point.
    bool prepareMovieLoop();
    // Runs the three passes on the uploaded frame and writes the result to the stream.
    HRESULT renderAndSendFrame(DWORD index, LONGLONG duration);
    // What every movie loop does after its last sample: finalise, or delete a cancelled file,
    // and the closing progress.
    bool finishMovie(HRESULT result, int written, bool topUpFirst, Stopwatch& stopwatch);
    // The closing progress of a finished item: counts up to the frame count, then done.
    void reportFinished(int written);
    // One audio sample of the bytes (silence when null), timed by the stream's running time.
    HRESULT sendAudioBuffer(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration);
    HRESULT sendSilence(DWORD index, LONGLONG duration, DWORD bytes);
    bool isRunning() const { return m_running->load(); }
    QString movieFilePath() const;
    void logNewFile() const;
    static void logResult(const char* text, HRESULT result);

    int m_api = 0;
    std::atomic<bool>* m_running;
    IMFSinkWriter* m_sinkWriter = nullptr;
    QSet<DWORD> m_videoStreams;
    QSet<DWORD> m_audioStreams;
    QMap<DWORD, LONGLONG> m_sampleTimes;
    int m_streamCount = 0;
    std::vector<uint8_t> m_frameBuffer;
    WinSourceReader* m_reader = nullptr;
};

} // namespace Velora
