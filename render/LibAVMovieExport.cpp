/*
 * Decodes the source with FFmpeg, grades its pictures and hands pictures and sound to the movie
 * sink. mapStreams() must come before run(), which takes its stream indices from the sink. In
 * run() a packet goes through decode() to passPictures() and writePicture(), or to writeSound(),
 * and the range decides there what is kept. The LibAVExportRun passed along holds the state of one
 * run: last carries the latest write result to finishMovie(), and aborted stops the loop.
 */
#include "render/LibAVMovieExport.h"

#include "libav/HundredNanoseconds.h"
#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"
#include "media/WinSourceReader.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MfAttributeList.h"
#include "records/AssetMetadata.h"
#include "records/Stopwatch.h"
#include "render/ExportClip.h"
#include "render/LibAVExportRun.h"
#include "render/LibAVSourceFile.h"
#include "render/MovieSink.h"
#include "render/OffscreenRenderer.h"
#include "render/ScopedContext.h"

#include <QDebug>

#include <cmath>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace Velora {

LibAVMovieExport::LibAVMovieExport(ExportClip& clip, MovieSink& sink) : m_clip(clip), m_sink(sink) {}

// Converts a stamp in the stream's time base to 100-ns units from the movie's origin. With a time
// base of 1/90000 and origin 0, 3003 gives 333,666; the fraction is cut off.
double LibAVMovieExport::time(const LibAVExportRun& av, const AVStream* stream, int64_t value)
{
    return std::trunc(double(value) * av_q2d(stream->time_base) * HundredNsPerSecond - av.origin);
}

HRESULT LibAVMovieExport::mapStreams()
{
    m_sink.clearStreamCount();
    // The reader has read the file's streams already; the file is opened again only without it.
    const LibAVSourceFile::Streams streams =
        LibAVSourceFile::streams(m_clip.reader().videoFormatContext(), m_clip.asset().path);
    if (FAILED(streams.result)) {
        m_clip.setErrorText(streams.error);
        return streams.result;
    }
    // -1 is negative and so counts as a failed HRESULT.
    if (!streams.video)
        return -1;
    const HRESULT hr = mapVideoStream();
    m_sink.countStream();
    // MF_E_INVALIDMEDIATYPE is handed on as it is so that the caller can tell it apart; other
    // failures become -1.
    if (FAILED(hr))
        return hr == MF_E_INVALIDMEDIATYPE ? hr : -1;
    return streams.audio ? mapAudioStream() : S_OK;
}

// Describes the picture stream to the sink, output type first, because adding the stream yields
// the index that the input type is then set on. A step runs only while hr is still good, so the
// first failure is the one returned.
HRESULT LibAVMovieExport::mapVideoStream()
{
    ComPtr<IMFMediaType> output;
    ComPtr<IMFMediaType> input;
    ComPtr<IMFAttributes> attributes;
    DWORD index = 0;
    HRESULT hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = m_sink.createOutputMediaType(output);
    if (SUCCEEDED(hr))
        hr = m_sink.addStream(output, &index);
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&attributes, 3);
    if (SUCCEEDED(hr)) {
        m_sink.setVideoInputTypeAndEncoderAttributes(input, attributes);
        hr = m_sink.setInputMediaType(index, input, attributes);
    }
    // Registered once the input type is accepted, since run() takes its index from this set.
    if (SUCCEEDED(hr))
        m_sink.addVideoStream(index);
    return hr;
}

HRESULT LibAVMovieExport::mapAudioStream()
{
    const UINT32 sampleRate = UINT32(m_clip.asset().sampleRate);
    ComPtr<IMFMediaType> output;
    ComPtr<IMFMediaType> input;
    DWORD index = 0;
    HRESULT hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = m_sink.createOutputMediaType(output);
    // The source's sample rate is kept, as the resampler does not change it.
    if (SUCCEEDED(hr))
        hr = MfAttributeList(output)
                 .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)
                 .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)
                 .result();
    if (SUCCEEDED(hr))
        hr = m_sink.addStream(output, &index);
    // The decoded sound is converted to 16-bit stereo PCM.
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(input)
                 .guid(MF_MT_MAJOR_TYPE, MFMediaType_Audio)
                 .guid(MF_MT_SUBTYPE, MovieSink::AudioInputSubtype)
                 .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1)
                 .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000)
                 .uint32(MF_MT_AUDIO_NUM_CHANNELS, 2)
                 .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)
                 .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)
                 .uint32(MF_MT_AUDIO_PREFER_WAVEFORMATEX, 1)
                 .uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1)
                 .result();
    if (SUCCEEDED(hr))
        hr = m_sink.setInputMediaType(index, input, nullptr);
    // The names are logged here because the caller sees these failures as a plain -1.
    if (hr == MF_E_INVALIDMEDIATYPE)
        qDebug() << "MF_E_INVALIDMEDIATYPE";
    else if (hr == MF_E_INVALIDSTREAMNUMBER)
        qDebug() << "MF_E_INVALIDSTREAMNUMBER";
    else if (hr == MF_E_TOPO_CODEC_NOT_FOUND)
        qDebug() << "MF_E_TOPO_CODEC_NOT_FOUND";
    if (FAILED(hr))
        return -1;
    m_sink.countStream();
    m_sink.addAudioStream(index);
    return S_OK;
}

bool LibAVMovieExport::videoActive(const LibAVExportRun& av) const
{
    return m_sink.isVideo(av.videoIndex);
}

// audioSource is null when the movie has no sound or the source has none.
bool LibAVMovieExport::audioActive(const LibAVExportRun& av) const
{
    return av.audioSource && m_sink.isAudio(av.audioIndex);
}

// Logs and records the text but stops nothing: decodePacket() then returns false, while endFile()
// goes on to end the segments.
void LibAVMovieExport::failDecoding(const char* text)
{
    qWarning().noquote() << text;
    m_clip.setErrorText(QString::fromLatin1(text));
}

bool LibAVMovieExport::run()
{
    // Local to the run, so that the file, decoders and buffers are released on every way out.
    LibAVExportRun av(m_clip.item());
    if (!m_sink.videoStreams().isEmpty())
        av.videoIndex = *m_sink.videoStreams().begin();
    if (!m_sink.audioStreams().isEmpty())
        av.audioIndex = *m_sink.audioStreams().begin();
    // Both indices are set by now, as open() needs audioIndex.
    if (!m_sink.prepare(av.range) || !av.open(m_clip))
        return false;

    const HRESULT hr = m_sink.beginWriting();
    if (FAILED(hr)) {
        MovieSink::logResult("Fail opening output file. Error:", hr);
        return false;
    }
    m_clip.logNewFile();
    m_clip.report(0);
    ExportClip::processEvents();
    Stopwatch stopwatch;
    stopwatch.start();

    // Must be set before the first packet, because time() subtracts it: with an offset of
    // 5,000,000, a picture stamped there lands at 0.
    av.origin = double(m_clip.reader().timeOffset());
    int readFailures = 0;
    // A cancelled export leaves this loop normally and still goes through finishMovie(); an
    // aborted one returns before it.
    while (!m_sink.allEnded() && m_clip.isRunning() && !av.aborted) {
        const int read = av_read_frame(av.format.get(), av.packet.get());
        bool decoded = true;
        if (read == AVERROR_EOF) {
            endFile(av);
        } else if (read < 0) {
            av_packet_unref(av.packet.get());
            // A read error that does not go away ends the export instead of reading for ever.
            if (++readFailures > ReadRetries) {
                qWarning() << "Reading the source keeps failing:" << LocalMediaInput::errorText(read);
                // The failure reaches finishMovie() through last, instead of returning here.
                av.last = E_FAIL;
                break;
            }
            continue;
        } else {
            // Failures count towards the limit only in a row: one good read starts the count
            // again.
            readFailures = 0;
            decoded = decodePacket(av);
        }
        // av_read_frame gives the packet a new reference each time, so the old one must be
        // released before the next read.
        av_packet_unref(av.packet.get());
        ExportClip::processEvents();
        if (!decoded)
            return false;
    }
    if (av.aborted)
        return false;
    m_sink.countConcealed(av.damagedPictures, av.damagedSounds);
    return m_sink.finishMovie(av.last, stopwatch);
}

bool LibAVMovieExport::decodePacket(LibAVExportRun& av)
{
    if (av.packet->stream_index == av.videoStream && videoActive(av)) {
        // The picture lasts as long as its packets, even those without a picture of their own (an
        // AVI's empty chunk repeats the picture before it) or whose picture could not be decoded.
        const int64_t stamp = av.packet->pts != AV_NOPTS_VALUE ? av.packet->pts : av.packet->dts;
        // With a time base of 1/25 and origin 0, stamp 49 and duration 1 move the end to
        // 20,000,000. Decoding can fail below without losing this time.
        if (stamp != AV_NOPTS_VALUE && av.packet->duration > 0)
            m_sink.extendPictureEnd(time(av, av.videoSource, stamp + av.packet->duration));
        if (!decode(av, true, av.packet.get())) {
            failDecoding("Decode Error.");
            return false;
        }
    } else if (av.packet->stream_index == av.audioStream && audioActive(av)) {
        if (!decode(av, false, av.packet.get())) {
            failDecoding("Audio Decode Error.");
            return false;
        }
    }
    return true;
}

// The null packet makes the decoder give up the pictures it still holds back. This has to come
// before endSegment(), as they belong to the segment being ended.
void LibAVMovieExport::endFile(LibAVExportRun& av)
{
    qDebug() << "End Of File";
    if (videoActive(av) && !decode(av, true, nullptr))
        failDecoding("Decode Error.");
    av.last = m_sink.endSegment(av.videoIndex);
    if (av.audioSource)
        av.last = m_sink.endSegment(av.audioIndex);
}

// Sends one packet, or null to drain, through the chosen decoder. The callback takes the decoded
// frames and ends the decoding when it returns false.
bool LibAVMovieExport::decode(LibAVExportRun& av, bool video, const AVPacket* packet)
{
    AVCodecContext* codec = video ? av.videoCodec.get() : av.audioCodec.get();
    AVFrame* frame = video ? av.picture.get() : av.audioFrame.get();
    int* damaged = video ? &av.damagedPictures : &av.damagedSounds;
    // The decoder conceals what it can of a damaged packet and goes on with the next; only a
    // stream that then ends before its frames fails the export.
    const int result = StreamDecoder::decode(codec, packet, frame, damaged, [&](AVFrame* decoded) {
        if (video)
            passPictures(av, decoded);
        else if (audioActive(av))
            writeSound(av, decoded);
        return !av.aborted;
    });
    // The callback stopped it because the run was aborted. That is no decoding error, and run()
    // checks aborted itself.
    if (result == StreamDecoder::Stopped)
        return true;
    // The deinterlacer's last picture follows the decoder's.
    if (video && result == AVERROR_EOF)
        passPictures(av, nullptr);
    // EAGAIN means the decoder wants another packet and EOF that it is drained, both normal ends;
    // other results are failures.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

// Feeds one decoded picture to the deinterlacer and writes what comes out; null asks for what it
// still holds.
void LibAVMovieExport::passPictures(LibAVExportRun& av, AVFrame* picture)
{
    // A picture the deinterlacer does not take is written as decoded, so it is not lost.
    if (av.deinterlacer->push(picture) < 0) {
        if (picture && videoActive(av))
            writePicture(av, picture);
        return;
    }
    // The pushed picture's reference has gone to the deinterlacer: the frame takes what it gives.
    AVFrame* ready = picture ? picture : av.picture.get();
    // One push may be answered by several pictures or none, so pull runs until it has no more. The
    // same frame receives them in turn and is cleared in between.
    while (!av.aborted && av.deinterlacer->pull(ready) == 0) {
        if (videoActive(av))
            writePicture(av, ready);
        av_frame_unref(ready);
    }
}

// Cuts, converts, grades and writes one picture. The range is tested first, so pictures outside it
// cost no conversion or drawing.
void LibAVMovieExport::writePicture(LibAVExportRun& av, AVFrame* picture)
{
    const AssetMetadata& asset = m_clip.asset();
    const int64_t stamp =
        picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
    // A picture without a time follows the one before it.
    const double t = stamp != AV_NOPTS_VALUE ? time(av, av.videoSource, stamp) : m_sink.pictureEnd();
    LONGLONG d = LONGLONG(float(av_q2d(av.videoSource->time_base)) * picture->pkt_duration *
                          float(HundredNsPerSecond));
    // Without a duration of its own the picture gets the nominal one, 400,000 at 25 frames a
    // second.
    if (d <= 0)
        d = av.range.frameDuration();
    const ExportRange::Cut cut = av.range.video(t);
    // The first picture past the range is not written, but its time goes to the sink with the cut.
    if (cut == ExportRange::Cut::End)
        av.last = m_sink.cutPictures(av.videoIndex, t);
    if (cut != ExportRange::Cut::Keep)
        return;
    // YUYV is packed, so the first plane holds the whole picture.
    uint8_t* planes[4] = {av.yuyv.data(), nullptr, nullptr, nullptr};
    int strides[4] = {av.yuyvRowLength, 0, 0, 0};
    if (!av.scaler.convert(picture, AV_PIX_FMT_YUYV422, asset.width, asset.height, planes, strides)) {
        qWarning() << "Could not get a scaler context";
        m_clip.setErrorText("Could not convert the picture.");
        av.aborted = true;
        return;
    }
    MovieSink::Picture graded;
    const HRESULT made = m_sink.newPicture(&graded);
    if (FAILED(made)) {
        av.last = made;
        return;
    }
    {
        // The scope releases the context before the sink is given the picture. Drawing needs it
        // current, so the run is aborted when it is not.
        const ScopedContext current = m_clip.renderer().currentContext();
        if (!m_clip.isCurrent(current)) {
            av.aborted = true;
            return;
        }
        // Uploaded straight from the converted picture, and read back straight into the movie's.
        const int32_t rowLength = strides[0];
        m_clip.renderer().renderMovieFrame(av.yuyv.data(), &rowLength, graded.pixels);
    }
    // graded is moved from here and must not be used afterwards.
    av.last = m_sink.writePicture(av.videoIndex, t, d, std::move(graded));
}

void LibAVMovieExport::writeSound(LibAVExportRun& av, AVFrame* frame)
{
    const int64_t stamp =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double t = time(av, av.audioSource, stamp);
    const int sampleRate = qMax(frame->sample_rate, 1);
    // 1,024 samples at 48,000 Hz last 213,333 units.
    const LONGLONG d = LONGLONG(double(frame->nb_samples) * HundredNsPerSecond / sampleRate);
    // A frame that crosses the range's end is left out whole, not trimmed. For a kept frame the
    // sink is first asked to fill a gap before it, in bytes: at 48,000 Hz a second is 192,000. A
    // Tail skips that, as it is sent for time 0.
    const ExportRange::Cut cut = av.range.audio(t, d);
    if (cut == ExportRange::Cut::End)
        m_sink.endSegment(av.audioIndex);
    if (cut != ExportRange::Cut::Keep && cut != ExportRange::Cut::Tail)
        return;
    // The decoded sound is 16-bit stereo.
    if (cut == ExportRange::Cut::Keep)
        av.last = m_sink.fillSoundGap(av.audioIndex, t - av.range.start(), 4.0 * sampleRate, 4);
    uint8_t* out[1] = {av.audio.data()};
    // Counted in stereo pairs of 4 bytes, the unit swr_convert expects; it keeps the conversion
    // within the buffer.
    const int capacity = int(av.audio.size() / 4);
    const int samples = swr_convert(av.resampler.get(), out, qMin(capacity, frame->nb_samples),
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        qWarning() << "Could convert the audio buffer" << LocalMediaInput::errorText(samples);
        return;
    }
    if (cut == ExportRange::Cut::Tail) {
        // The part of the frame after the starting point, its last samples, at time 0.
        const LONGLONG part = av.range.tail(t, d);
        // A part of 100,000 units at 48,000 Hz is 480 samples. Of 1,024 converted, the first 544
        // are skipped, so sending starts at byte 2,176. The limit to samples keeps that offset
        // from going negative.
        const int kept = qMin(samples, int(double(part) * sampleRate / HundredNsPerSecond));
        av.last = m_sink.sendSoundAtStart(av.audioIndex, av.audio.data() + 4 * (samples - kept),
                                          DWORD(kept) * 4, part);
        return;
    }
    if (samples == 0)
        return;
    // The stream's time moves on by d only when the buffer was accepted, so a failed write does
    // not advance it.
    const HRESULT hr = m_sink.sendAudioBuffer(av.audioIndex, av.audio.data(), DWORD(samples) * 4, d);
    if (FAILED(hr))
        qDebug() << "Something wen't wrong when trying to render frame to disk";
    else
        m_sink.advance(av.audioIndex, d);
    av.last = hr;
}

} // namespace Velora
