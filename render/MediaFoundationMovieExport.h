#pragma once

#include "platform/WinTypes.h"
#include "platform/mf/MFTypes.h"

#include <QMap>

namespace Velora {

struct IMFSample;
class ExportClip;
class ExportRange;
class MovieSink;

// The movie export of a clip decoded by Media Foundation: every sample read from the source
// reader, pictures graded and sound passed on as PCM, written through the movie's sink.
class MediaFoundationMovieExport
{
public:
    MediaFoundationMovieExport(ExportClip& clip, MovieSink& sink);

    // The sink's streams for the source reader's first video and first audio stream; the others
    // are deselected.
    HRESULT mapStreams();
    // True when the movie was finalised or the export cancelled.
    bool run();

private:
    // The reader's stream index gets the decoded type, the movie's stream index its input type.
    HRESULT setInputMediaType(DWORD index, DWORD sinkIndex, const GUID& majorType);
    // One sample read from the source reader, cut by the range and written.
    HRESULT writeSample(IMFSample* sample, DWORD index, double time, const ExportRange& range,
                        bool* audioWrite);
    HRESULT processVideoSampleMediaFoundation(IMFSample* sample, DWORD index, double time);
    // The sample's picture through the renderer's frame chain into pixels, with the context
    // current for that time only.
    HRESULT gradePicture(IMFSample* sample, uint8_t* pixels);
    // The part of a sound sample that straddles the starting point after it, as the movie's first.
    HRESULT writeSoundTail(IMFSample* sample, DWORD index, LONGLONG part, LONGLONG duration);
    // The bytes of one sample frame of the source's sound.
    DWORD soundBlock() const;

    ExportClip& m_clip;
    MovieSink& m_sink;
    // The movie's stream index of each source stream exported.
    QMap<DWORD, DWORD> m_sinkIndices;
    // The movie's stream index of the picture.
    DWORD m_videoSink = DWORD(-1);
};

} // namespace Velora
