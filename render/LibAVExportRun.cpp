/*
 * Prepares the FFmpeg side of a movie export: the source file, its decoders, the resampler and the
 * buffers between them. The constructor fixes just the range, and open() does the rest in one
 * pass. audioIndex must be set before open(), which reads it to decide whether sound is decoded.
 * When a step fails, open() leaves the reason with the clip, and what was opened so far stays in
 * the handles until the run is destroyed.
 */
#include "render/LibAVExportRun.h"

#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/ExportClip.h"
#include "render/LibAVSourceFile.h"
#include "render/MovieSink.h"

#include <QDebug>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

namespace Velora {

LibAVExportRun::LibAVExportRun(const SequenceItem& item) : range(ExportRange::forLibAV(item)) {}

bool LibAVExportRun::open(ExportClip& clip)
{
    const AssetMetadata& asset = clip.asset();
    const int opened = LibAVSourceFile::open(asset.path, &format);
    if (opened < 0) {
        clip.setErrorText(LibAVSourceFile::openErrorText(asset.path, opened));
        return false;
    }
    // The streams the reader and the metadata took: the first picture and the first sound.
    videoStream = LocalMediaInput::firstStream(format.get(), AVMEDIA_TYPE_VIDEO);
    if (videoStream < 0) {
        clip.setErrorText("The file has no video stream.");
        return false;
    }
    const int firstAudio = LocalMediaInput::firstStream(format.get(), AVMEDIA_TYPE_AUDIO);
    // Without a sound stream in the movie audioStream stays -1, and the source's sound is logged
    // below as left out.
    if (firstAudio >= 0 && audioIndex != DWORD(-1))
        audioStream = firstAudio;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != videoStream && int(i) != audioStream)
            MovieSink::logLeftOut(i);
    }
    // Borrowed from format, which must outlive this pointer.
    videoSource = format->streams[videoStream];
    videoCodec.reset(StreamDecoder::open(videoSource, StreamDecoder::pictureThreads(),
                                         "No codec found for this particular file.", "Codec not found.",
                                         "Could not open codec."));
    if (!videoCodec || videoCodec->pix_fmt == AV_PIX_FMT_NONE) {
        if (videoCodec)
            qWarning() << "Could not open codec.";
        clip.setErrorText("Could not open the video decoder.");
        return false;
    }
    deinterlacer = std::make_unique<Deinterlacer>(Deinterlacer::fieldOrderOf(videoSource));
    packet.reset(av_packet_alloc());
    picture.reset(av_frame_alloc());
    // The scaler's vector code writes past the end of the rows it fills: the buffer is padded.
    yuyvRowLength = av_image_get_linesize(AV_PIX_FMT_YUYV422, asset.width, 0);
    // YUYV takes two bytes a pixel: 1920 by 1080 needs rows of 3,840 bytes and 4,147,200 in total
    // before the padding. A negative row length, FFmpeg's error, counts as 0.
    yuyv.resize(size_t(std::max(yuyvRowLength, 0)) * size_t(asset.height) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!packet || !picture) {
        qWarning() << "Could not get a scaler context";
        clip.setErrorText("Could not get a scaler context.");
        return false;
    }
    // A null audioSource is a valid result, and the export loop reads it as "no sound".
    audioSource = audioStream >= 0 ? format->streams[audioStream] : nullptr;
    if (!audioSource)
        return true;
    audioCodec.reset(StreamDecoder::open(audioSource, 1, "No audio codec found for this particular file.",
                                         "Audio codec not found.", "Could not open audio codec."));
    if (!audioCodec) {
        clip.setErrorText("Could not open the audio decoder.");
        return false;
    }
    audioFrame.reset(av_frame_alloc());
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout sourceLayout;
    // The layout is derived from the channel count alone, so that six channels are mixed down as
    // 5.1 even when the decoder names no layout.
    av_channel_layout_default(&sourceLayout, audioCodec->ch_layout.nb_channels);
    SwrContext* allocated = nullptr;
    // Input and output share one sample rate, so the conversion changes the sample format and the
    // channels but not the timing.
    const int configured =
        swr_alloc_set_opts2(&allocated, &stereo, AV_SAMPLE_FMT_S16, audioCodec->sample_rate, &sourceLayout,
                            audioCodec->sample_fmt, audioCodec->sample_rate, 0, nullptr);
    resampler.reset(allocated);
    if (configured < 0 || swr_init(resampler.get()) < 0)
        qDebug() << "Audio resampler not initialized.";
    av_channel_layout_uninit(&sourceLayout);
    // Room for one second of stereo at 4 bytes a sample pair: 192,000 bytes at 48,000 Hz.
    audio.resize(size_t(qMax(audioCodec->sample_rate, 1)) * 4);
    if (!audioFrame || !resampler) {
        clip.setErrorText("Could not set up the audio conversion.");
        return false;
    }
    return true;
}

} // namespace Velora
