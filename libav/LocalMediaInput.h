#pragma once

#include <QString>

struct AVFormatContext;

namespace Velora {

// Opens media files for FFmpeg's demuxers as local regular files only. Clip paths come from the
// file system, drag and drop and project files, so a crafted path or file must not make the
// demuxer fetch from the network, read a device or block on a FIFO: the path must name an
// existing regular file, FFmpeg may use only its "file" protocol, and demuxers may not open
// further files named inside the media (playlists, references).
class LocalMediaInput
{
public:
    // FFmpeg's result: 0 with *format open and its stream information not yet read, or an
    // AVERROR with *format null. A "file:" URL is taken as its local path.
    static int open(const QString& path, AVFormatContext** format);
    // Closes what open opened and nulls *format; null is fine.
    static void close(AVFormatContext** format);
    // The index of the file's first stream of the media type (an AVMediaType), or -1: every
    // decoder takes the first picture and the first sound, whichever FFmpeg would rank best.
    static int firstStream(const AVFormatContext* format, int mediaType);
    // FFmpeg's text for an error code, at most 63 characters.
    static QString errorText(int error);
};

} // namespace Velora
