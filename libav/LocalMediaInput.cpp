/*
 * Checks that a path names an existing regular file, opens its I/O itself and hands that to the
 * demuxer. FFmpeg does not close an I/O context it was given, so a context from open has to go
 * back through close, which frees the demuxer first and the I/O after it. The stream lookup and
 * the error text keep no state.
 */
#include "libav/LocalMediaInput.h"

#include <QFileInfo>
#include <QUrl>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>

namespace Velora {

namespace {

// Stands in for the context's io_open, so a demuxer asking for a further file gets EPERM and
// nothing is opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

QString localPath(const QString& path)
{
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(path).toLocalFile();
    return path;
}

} // namespace

int LocalMediaInput::open(const QString& path, AVFormatContext** format)
{
    *format = nullptr;
    const QFileInfo info(localPath(path));
    if (path.isEmpty() || !info.exists())
        return AVERROR(ENOENT);
    if (!info.isFile())
        return AVERROR(EINVAL);
    // The protocol prefix keeps a name such as "concat:x" from being taken as a protocol.
    const QByteArray url = "file:" + info.absoluteFilePath().toUtf8();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    int result = avio_open2(&io, url.constData(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;

    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        avio_closep(&io);
        return AVERROR(ENOMEM);
    }
    context->pb = io;
    context->io_open = refuseNestedOpen;
    // The first whitelist went to avio_open2 alone and is freed; the format context needs its own.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        // avformat_open_input has freed the context but leaves a caller's I/O context open.
        avio_closep(&io);
        return result;
    }
    *format = context;
    return 0;
}

void LocalMediaInput::close(AVFormatContext** format)
{
    if (!format || !*format)
        return;
    // Saved first, as avformat_close_input frees the context that holds this pointer.
    AVIOContext* io = (*format)->pb;
    avformat_close_input(format);
    avio_closep(&io);
}

int LocalMediaInput::firstStream(const AVFormatContext* format, int mediaType)
{
    for (unsigned i = 0; format && i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == mediaType)
            return int(i);
    }
    return -1;
}

QString LocalMediaInput::errorText(int error)
{
    char text[64] = {};
    av_strerror(error, text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace Velora
