#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

struct AVFrame;
struct AVPacket;
struct AVStream;

namespace Velora {

class ExportClip;
class LibAVExportRun;
class MovieSink;

// The movie export of a clip decoded by FFmpeg: the loop reads the file's packets itself,
// decodes them, converts pictures to packed YUYV and sound to 16-bit stereo, and writes them
// through the movie's sink.
class LibAVMovieExport
{
public:
    // A read error that persists ends the export after this many attempts in a row.
    static constexpr int ReadRetries = 64;

    LibAVMovieExport(ExportClip& clip, MovieSink& sink);

    // One video and at most one audio stream of the sink.
    HRESULT mapStreams();
    // True when the movie was finalised or the export cancelled.
    bool run();

private:
    HRESULT mapVideoStream();
    HRESULT mapAudioStream();
    bool decodePacket(LibAVExportRun& av);
    // Sends a packet (null drains) and writes every frame it gives; false on a decoding error.
    bool decode(LibAVExportRun& av, bool video, const AVPacket* packet);
    // A decoded picture (null at the end) through the deinterlacer: the pictures it has ready
    // are written.
    void passPictures(LibAVExportRun& av, AVFrame* picture);
    void writePicture(LibAVExportRun& av, AVFrame* picture);
    void writeSound(LibAVExportRun& av, AVFrame* frame);
    void endFile(LibAVExportRun& av);
    bool videoActive(const LibAVExportRun& av) const;
    bool audioActive(const LibAVExportRun& av) const;
    void failDecoding(const char* text);
    // Both streams count from the picture's start, as the reader does (MPEG-TS streams start well
    // after 0, and their sound often before the picture): the sound keeps in step with it.
    static double time(const LibAVExportRun& av, const AVStream* stream, int64_t value);

    ExportClip& m_clip;
    MovieSink& m_sink;
};

} // namespace Velora
