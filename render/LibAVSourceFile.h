#pragma once

#include "libav/AVHandle.h"
#include "platform/WinTypes.h"

#include <QString>

namespace Velora {

// The clip's file as an FFmpeg-decoded export opens it for itself, apart from its source reader.
class LibAVSourceFile
{
public:
    struct Streams
    {
        // A failure when the file cannot be opened; error then says why.
        HRESULT result = S_OK;
        bool video = false;
        bool audio = false;
        QString error;
    };

    // Opens the file and reads its stream information (when that fails, only a warning).
    // 0, or FFmpeg's error code when the file cannot be opened.
    static int open(const QString& path, FormatHandle* format);
    // Whether the clip has a video and an audio stream: from the reader's format context, or from
    // the file when the reader has none.
    static Streams streams(AVFormatContext* readerContext, const QString& path);
    // The result code and the plain text for an FFmpeg error of opening the file.
    static HRESULT resultOf(int error);
    static QString openErrorText(const QString& path, int error);
};

} // namespace Velora
