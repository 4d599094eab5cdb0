/*
 * Opens a clip's file through FFmpeg and tells whether it holds picture and sound. Failures travel
 * as FFmpeg's negative codes; streams() turns them into an HRESULT and a readable text for its
 * caller.
 */
#include "render/LibAVSourceFile.h"

#include "libav/LocalMediaInput.h"
#include "platform/mf/MFError.h"

#include <QDebug>

#include <cerrno>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace Velora {

int LibAVSourceFile::open(const QString& path, FormatHandle* format)
{
    AVFormatContext* opened = nullptr;
    const int result = LocalMediaInput::open(path, &opened);
    // The handle takes the context before the result is looked at, so neither return below leaves
    // it without an owner.
    format->reset(opened);
    if (result < 0)
        return result;
    if (avformat_find_stream_info(opened, nullptr) < 0)
        qWarning() << "Could not find stream information\n";
    return 0;
}

HRESULT LibAVSourceFile::resultOf(int error)
{
    if (error == AVERROR(ENOENT))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (error == AVERROR(EACCES))
        return E_ACCESSDENIED;
    return E_FAIL;
}

QString LibAVSourceFile::openErrorText(const QString& path, int error)
{
    return QString("Could not open the file %1: %2").arg(path, LocalMediaInput::errorText(error));
}

LibAVSourceFile::Streams LibAVSourceFile::streams(AVFormatContext* readerContext, const QString& path)
{
    Streams found;
    AVFormatContext* format = readerContext;
    // Declared out here so that a file opened below stays open through the stream searches at the
    // end.
    FormatHandle opened;
    if (!format) {
        qWarning() << "Could not get a context from the Source Reader.";
        const int result = open(path, &opened);
        if (result < 0) {
            qWarning() << "Could not open the file." << LocalMediaInput::errorText(result);
            found.result = resultOf(result);
            found.error = openErrorText(path, result);
            return found;
        }
        format = opened.get();
    }
    // The search gives a stream's index, 0 included, or a negative error.
    found.video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    found.audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    return found;
}

} // namespace Velora
