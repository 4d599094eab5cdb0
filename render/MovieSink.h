#pragma once

#include "libav/ColourDescription.h"
#include "platform/WinTypes.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFObjects.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>

namespace Velora {

struct IMFAttributes;
struct IMFMediaType;
struct IMFSample;
struct IMFSinkWriter;
class ExportClip;
class ExportRange;
class PendingOutput;
class Stopwatch;

// The movie file of one export and everything written to it through its sink writer: the H.264
// and AAC output types and the encoder's input types, the finished pictures, each at its own
// time and for its own duration from the in point, the sound and its silences, the ends of the
// streams, and the finalising. Both movie loops grade their pictures themselves and hand it only
// what is to be written; stream indices are the movie's.
class MovieSink
{
public:
    // The subtypes asked of the source reader and given to the sink writer as input types.
    static constexpr GUID VideoInputSubtype = MFVideoFormat_YUY2;
    static constexpr GUID AudioInputSubtype = MFAudioFormat_PCM;

    explicit MovieSink(ExportClip& clip);
    ~MovieSink();
    MovieSink(const MovieSink&) = delete;
    MovieSink& operator=(const MovieSink&) = delete;

    // Creates the sink writer of the movie at path, writing the output's temporary file, which
    // takes the movie's name once finalised; false, with the reason, when it cannot.
    bool create(PendingOutput& output, const QString& path);
    // The streams' types, as the stream mappings set them up.
    HRESULT createAudioOutputType(IMFMediaType* type);
    HRESULT createVideoOutputType(IMFMediaType* type);
    // The type of its major type: createAudioOutputType or createVideoOutputType.
    HRESULT createOutputMediaType(IMFMediaType* type);
    void setVideoInputTypeAndEncoderAttributes(IMFMediaType* type, IMFAttributes* attributes);
    // The colour the movie is tagged with, which the grade converts its frames back with: the
    // source's (as its stream says, or as untagged ones are read), so that a neutral grade gives
    // back its values; but an SD source delivered at an HD size (above 576 lines) in BT.709, as
    // HD is, its colours converted.
    ColourDescription movieColour() const;
    HRESULT addStream(IMFMediaType* type, DWORD* index);
    HRESULT setInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes* attributes);
    void addVideoStream(DWORD index) { m_videoStreams.insert(index); }
    void addAudioStream(DWORD index)
    {
        m_audioStreams.insert(index);
        m_soundStreams.insert(index);
    }
    // The source streams the mapping has seen; the loops run until as many have ended.
    void countStream() { ++m_streamCount; }
    void clearStreamCount() { m_streamCount = 0; }
    // Every container keeps the same streams in a movie: its first picture and its first sound.
    static void logLeftOut(unsigned stream);
    // A failed step, with the system's text for its result.
    static void logResult(const char* text, HRESULT result);

    // The first part of every movie loop: the running times and the seek to the starting point.
    bool prepare(const ExportRange& range);
    // On failure the reason is kept for the queue row.
    HRESULT beginWriting();

    bool isVideo(DWORD index) const { return m_videoStreams.contains(index); }
    bool isAudio(DWORD index) const { return m_audioStreams.contains(index); }
    bool hasEnded(DWORD index) const { return m_endedStreams.contains(index); }
    const QSet<DWORD>& videoStreams() const { return m_videoStreams; }
    const QSet<DWORD>& audioStreams() const { return m_audioStreams; }
    // Whether every stream the mapping saw has ended, or it saw none.
    bool allEnded() const { return m_streamCount <= 0 || m_endedStreams.size() >= m_streamCount; }
    // The video frames written so far.
    int written() const { return m_written; }

    // A picture of the movie's size for a graded frame to be read back into: packed YUY2,
    // output width x 2 bytes a row. writePicture writes it without a copy.
    struct Picture
    {
        ComPtr<IMFMediaBuffer> buffer;
        uint8_t* pixels = nullptr;
    };
    HRESULT newPicture(Picture* picture);
    // Writes the finished picture of the source time and duration (0: a frame at the clip's
    // rate) at that time from the in point, so that the movie keeps the source's own timing
    // whatever its rate does; the first picture starts the movie. Each picture is shown until
    // the next one: the sink keeps it until then, and the end of the video stream writes it.
    HRESULT writePicture(DWORD index, double time, LONGLONG duration, Picture&& picture);
    // The source time at which the last picture written, or a packet of it read, ends.
    double pictureEnd() const { return m_pictureEnd; }
    void extendPictureEnd(double time) { m_pictureEnd = qMax(m_pictureEnd, time); }
    // The picture at the source time lies past the out point: the last one written is shown
    // until then, and the stream's segment ends.
    HRESULT cutPictures(DWORD index, double time);

    // Before a sound sample at the movie time: silence for a gap that the source's sound leaves
    // after it has begun (packets its decoder refused), so that what follows keeps with the
    // picture. bytesPerSecond and block: the stream's input format.
    HRESULT fillSoundGap(DWORD index, double movieTime, double bytesPerSecond, DWORD block);
    // Damage the decoders concealed, which the finished movie reports.
    void countConcealed(int pictures, int soundPackets);

    HRESULT sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index);
    // One audio sample of the bytes, timed by the stream's running time.
    HRESULT sendAudioBuffer(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration);
    // The part after the in point of a sound sample that straddles it: at time 0, and the
    // stream's running time then starts from its duration.
    HRESULT sendSoundAtStart(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration);
    // The running time of the stream moves on by the duration of a sample written.
    void advance(DWORD index, LONGLONG duration) { m_sampleTimes[index] += duration; }
    HRESULT sendStreamTick(DWORD index, LONGLONG time);
    // Ends the stream's segment: it takes no more samples and counts as ended.
    HRESULT endSegment(DWORD index);

    // What every movie loop does after its last sample: finalise, or delete a cancelled file or
    // one that ended early, and the closing progress.
    bool finishMovie(HRESULT result, Stopwatch& stopwatch);
    // Removes the movie file the sink writer wrote, after a failure or a cancel.
    void discard();

private:
    // The video attributes the output and input types share: size, rate, progressive, square pixels.
    HRESULT setVideoFormat(IMFMediaType* type, const GUID& subtype);
    // The source's turn for showing its pictures upright (MF_MT_VIDEO_ROTATION), 0 when none.
    UINT32 sourceRotation() const;
    // The source's colour, as its stream says or as untagged ones are read.
    ColourDescription sourceColour() const;
    // The colour a movie of that height is delivered in.
    static ColourDescription deliveredColour(const ColourDescription& source, int outputHeight);
    static constexpr int HighestStandardDefinition = 576;
    // The log's line and the row's notice of how the pictures are timed in the movie and what of
    // the source was damaged.
    void reportPlacement() const;
    void reportDamage();
    HRESULT sendFrameToSinkWriter(DWORD index, IMFMediaBuffer* picture, LONGLONG time, LONGLONG duration);
    // Writes the picture kept back, shown for the duration (0: a frame at the clip's rate).
    HRESULT sendHeldPicture(LONGLONG duration);
    // Writes the last picture, if one is kept back.
    HRESULT endPictures();

    ExportClip& m_clip;
    ComPtr<IMFSinkWriter> m_sinkWriter;
    PendingOutput* m_output = nullptr;
    // What this export has written, for discard.
    bool m_created = false;
    QSet<DWORD> m_videoStreams;
    QSet<DWORD> m_audioStreams;
    // Every sound stream, ended or not.
    QSet<DWORD> m_soundStreams;
    QMap<DWORD, LONGLONG> m_sampleTimes;
    int m_streamCount = 0;
    // The count of video frames written and the streams whose segment has ended.
    int m_written = 0;
    QSet<DWORD> m_endedStreams;
    // The in point's source time and a frame's length at the clip's rate (100 ns).
    double m_start = 0.0;
    LONGLONG m_frameDuration = 0;
    double m_pictureEnd = 0.0;
    // Where the last picture written ends in the movie, and the shortest and longest time a
    // picture was shown for.
    LONGLONG m_movieEnd = 0;
    LONGLONG m_shortestPicture = 0;
    LONGLONG m_longestPicture = 0;
    LONGLONG m_lastDuration = 0;
    // The picture written last, kept until the next one says how long it is shown; its
    // movie time, its own duration and its source time.
    struct HeldPicture
    {
        ComPtr<IMFMediaBuffer> buffer;
        DWORD index = 0;
        LONGLONG time = 0;
        LONGLONG duration = 0;
        double sourceTime = 0.0;
    };
    HeldPicture m_held;
    int m_concealedPictures = 0;
    int m_concealedSounds = 0;
    LONGLONG m_silencedSound = 0;
};

} // namespace Velora
