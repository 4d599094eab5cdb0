#pragma once

#include "libav/ColourDescription.h"
#include "media/WinSourceReader.h"
#include "platform/WinTypes.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFTypes.h"
#include "render/FrameGrid.h"
#include "render/OffscreenRenderer.h"
#include "render/RenderStatus.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

class QOpenGLDebugMessage;
struct AVFrame;
struct AVPacket;

namespace Velora {

struct IMFAttributes;
struct IMFMediaType;
struct IMFSample;
struct IMFSinkWriter;
class ExportRange;
class Stopwatch;
struct LibAVExport;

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

    // Why the last step failed, as plain text for the clip's queue row.
    const QString& errorText() const { return m_errorText; }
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
    HRESULT createAudioOutputType(IMFMediaType* type);
    HRESULT createVideoOutputType(IMFMediaType* type);
    // The video attributes the output and input types share: size, rate, progressive, square pixels.
    HRESULT setVideoFormat(IMFMediaType* type, const GUID& subtype);
    // The reader's stream index gets the decoded type, the movie's stream index its input type.
    HRESULT setInputMediaType(DWORD index, DWORD sinkIndex, const GUID& majorType);
    void setVideoInputTypeAndEncoderAttributes(IMFMediaType* type, IMFAttributes* attributes);
    // The colour the source's pictures are in, as its stream says or as untagged ones are read.
    ColourDescription sourceColour() const;
    // The source's turn for showing its pictures upright (MF_MT_VIDEO_ROTATION), 0 when none.
    UINT32 sourceRotation() const;
    HRESULT mapStreamsLibAV();
    HRESULT mapLibAVVideoStream();
    HRESULT mapLibAVAudioStream();
    HRESULT createOutputMediaType(IMFMediaType* type);

    bool runVideoModeMediaFoundation();
    // One sample read from the source reader, cut by the range and written.
    HRESULT writeMediaFoundationSample(IMFSample* sample, DWORD index, double time, const ExportRange& range,
                                       bool* audioWrite);
    HRESULT processVideoSampleMediaFoundation(IMFSample* sample, DWORD index, double time);

    bool runVideoModeLibAV();
    bool openLibAVDecoders(LibAVExport& av);
    bool decodeLibAVPacket(LibAVExport& av);
    // Sends a packet (null drains) and writes every frame it gives; false on a decoding error.
    bool decodeLibAV(LibAVExport& av, bool video, const AVPacket* packet);
    void writeLibAVPicture(LibAVExport& av, AVFrame* picture);
    void writeLibAVSound(LibAVExport& av, AVFrame* frame);
    void endLibAVFile(LibAVExport& av);
    bool libAVVideoActive(const LibAVExport& av) const;
    bool libAVAudioActive(const LibAVExport& av) const;
    void failDecoding(const char* text);

    // The first part of every movie loop: the running times, the frame buffer and the seek to
    // the starting point.
    bool prepareMovieLoop(const ExportRange& range);
    // The sink stage both movie loops write through.
    // Runs the three passes on the uploaded picture of the source time and duration and writes
    // the result into its slot of the movie's frame grid, after repeating the last picture into
    // the slots it skips.
    HRESULT renderAndSendFrame(DWORD index, double time, LONGLONG duration);
    // The slot of the movie a picture at the time goes to; a taken one drops the picture.
    int slotFor(double time) const;
    // Writes the frame buffer into the slot, and counts it.
    HRESULT sendPicture(DWORD index, int slot);
    HRESULT repeatLastPicture(DWORD index, int until);
    // At the picture's end: the last picture fills the slots up to the range's end (rangeEnd) or
    // to where it ends itself, at most the clip's frame count.
    HRESULT endPictures(DWORD index, bool rangeEnd);
    HRESULT sendFrameToSinkWriter(DWORD index, LONGLONG duration);
    HRESULT sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index);
    // One audio sample of the bytes (silence when null), timed by the stream's running time.
    HRESULT sendAudioBuffer(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration);
    HRESULT sendSilence(DWORD index, LONGLONG duration, DWORD bytes);
    // Ends the stream's segment: it takes no more samples and counts as ended.
    HRESULT endSegment(DWORD index);
    // What every movie loop does after its last sample: finalise, or delete a cancelled file or
    // one that ended early, and the closing progress.
    bool finishMovie(HRESULT result, Stopwatch& stopwatch);
    // Whether an export that was not cancelled wrote fewer frames than its clip has; the
    // failure's text then says how many.
    bool endedEarly(int written);
    void report(int status);
    void report(RenderStatus status) { report(int(status)); }

    // A message for the error dialog, logged as written, and its plain text kept for the row.
    void critical(const char* text);
    bool isRunning() const { return m_running->load(); }
    QString movieFilePath() const;
    void logNewFile() const;
    static void logResult(const char* text, HRESULT result);

    DecodingApi m_api = DecodingApi::None;
    std::atomic<bool>* m_running;
    ComPtr<IMFSinkWriter> m_sinkWriter;
    QSet<DWORD> m_videoStreams;
    QSet<DWORD> m_audioStreams;
    QMap<DWORD, LONGLONG> m_sampleTimes;
    // The movie's stream index of each source stream the Media Foundation loop exports.
    QMap<DWORD, DWORD> m_sinkIndices;
    int m_streamCount = 0;
    std::vector<uint8_t> m_frameBuffer;
    WinSourceReader* m_reader = nullptr;
    // The movie loop's count of video frames written and the streams whose segment has ended.
    int m_written = 0;
    FrameGrid m_grid{1.0, 0.0};
    // The source time at which the last picture written ends.
    double m_pictureEnd = 0.0;
    QSet<DWORD> m_endedStreams;
    QString m_errorText;
    // What this export has written, for discardOutput.
    bool m_movieCreated = false;
    bool m_folderCreated = false;
    QStringList m_writtenFiles;
};

} // namespace Velora
