/*
 * Carries a clip's range from a Media Foundation source reader into a movie, sample by sample.
 * mapStreams() has to succeed before run(): it pairs the reader's streams with the movie's, and a
 * sink writer takes new streams only until writing begins. run() reads samples in the order the
 * reader delivers them and passes them to writeSample(), which cuts them by the range. Pictures
 * are graded into a buffer from the sink, while sound keeps its bytes and is timed by the sink's
 * running time for its stream. The last result of the loop goes to finishMovie(), which settles
 * the outcome.
 */
#include "render/MediaFoundationMovieExport.h"

#include "media/WinSourceReader.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MfAttributeList.h"
#include "platform/mf/PropVariant.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "records/Stopwatch.h"
#include "render/ExportClip.h"
#include "render/ExportRange.h"
#include "render/MovieSink.h"
#include "render/OffscreenRenderer.h"
#include "render/ScopedContext.h"

#include <QDebug>

#include <utility>

namespace Velora {

MediaFoundationMovieExport::MediaFoundationMovieExport(ExportClip& clip, MovieSink& sink)
    : m_clip(clip), m_sink(sink)
{
}

HRESULT MediaFoundationMovieExport::mapStreams()
{
    IMFSourceReader* source = m_clip.reader().mediaFoundationReader();
    if (!source)
        return E_POINTER;
    m_sinkIndices.clear();
    bool videoMapped = false;
    bool audioMapped = false;
    for (DWORD i = 0;; ++i) {
        BOOL selected = FALSE;
        // The reader is not asked how many streams it has: the first index it refuses ends the
        // loop, and that counts as success.
        if (FAILED(source->GetStreamSelection(i, &selected)))
            return S_OK;
        ComPtr<IMFMediaType> type;
        HRESULT hr = source->GetNativeMediaType(i, 0, &type);
        GUID major = GUID_NULL;
        if (SUCCEEDED(hr))
            hr = type->GetGUID(MF_MT_MAJOR_TYPE, &major);
        if (FAILED(hr))
            return hr;
        // Every container keeps the same streams: the first picture and the first sound. A proxy
        // picture, a commentary or a data track would be a garbled or unasked-for track.
        const bool video = major == MFMediaType_Video;
        // With a picture at 0 and sound at 1 and 2, stream 2 is switched off here, so reading from
        // any stream does not return its samples.
        if ((!video && major != MFMediaType_Audio) || (video ? videoMapped : audioMapped)) {
            MovieSink::logLeftOut(i);
            hr = source->SetStreamSelection(i, FALSE);
            if (FAILED(hr))
                return hr;
            continue;
        }
        (video ? videoMapped : audioMapped) = true;
        m_sink.countStream();
        hr = source->SetStreamSelection(i, TRUE);
        // The native type is emptied and refilled as the movie's encoded type, so the major type
        // had to be read out before this.
        if (SUCCEEDED(hr))
            hr = video ? m_sink.createVideoOutputType(type) : m_sink.createAudioOutputType(type);
        DWORD sinkIndex = 0;
        if (SUCCEEDED(hr))
            hr = m_sink.addStream(type, &sinkIndex);
        // The movie's streams are numbered from 0 in the order they are added, so the new index
        // must equal the number mapped so far.
        if (SUCCEEDED(hr) && sinkIndex != DWORD(m_sinkIndices.size()))
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = setInputMediaType(i, sinkIndex, major);
        if (FAILED(hr))
            return hr;
        m_sinkIndices.insert(i, sinkIndex);
        if (video) {
            m_sink.addVideoStream(sinkIndex);
            m_videoSink = sinkIndex;
        } else {
            m_sink.addAudioStream(sinkIndex);
        }
    }
}

HRESULT MediaFoundationMovieExport::setInputMediaType(DWORD index, DWORD sinkIndex, const GUID& majorType)
{
    IMFSourceReader* source = m_clip.reader().mediaFoundationReader();
    const bool video = majorType == MFMediaType_Video;
    if (!video && majorType != MFMediaType_Audio)
        return E_UNEXPECTED;
    // The reader gets a partial type, major type and subtype only, and is then asked for the
    // complete type it settled on.
    ComPtr<IMFMediaType> wanted;
    HRESULT hr = MFCreateMediaType(&wanted);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(wanted)
                 .guid(MF_MT_MAJOR_TYPE, majorType)
                 .guid(MF_MT_SUBTYPE, video ? MovieSink::VideoInputSubtype : MovieSink::AudioInputSubtype)
                 .result();
    if (SUCCEEDED(hr) && FAILED(source->SetCurrentMediaType(index, nullptr, wanted)))
        hr = MF_E_INVALIDMEDIATYPE;
    wanted.Reset();
    ComPtr<IMFMediaType> input;
    if (SUCCEEDED(hr))
        hr = source->GetCurrentMediaType(index, &input);
    ComPtr<IMFAttributes> encoderAttributes;
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&encoderAttributes, 3);
    // What reaches the encoder is the renderer's picture, not the reader's, so the reader's
    // description is replaced by one of the output. Sound goes on as the reader describes it, with
    // no encoder attributes. The sink's call returns nothing: if it fails it leaves the type
    // empty, for the writer to refuse below.
    if (SUCCEEDED(hr) && video) {
        input->DeleteAllItems();
        m_sink.setVideoInputTypeAndEncoderAttributes(input, encoderAttributes);
    }
    if (SUCCEEDED(hr) && FAILED(m_sink.setInputMediaType(sinkIndex, input, encoderAttributes)))
        hr = MF_E_INVALIDMEDIATYPE;
    return hr;
}

bool MediaFoundationMovieExport::run()
{
    const ExportRange range = ExportRange::forMediaFoundation(m_clip.item());
    // This also moves the reader to the starting point and resets the sink's times, so it comes
    // before the first read.
    if (!m_sink.prepare(range))
        return false;
    m_clip.report(0);
    ExportClip::processEvents();
    Stopwatch stopwatch;
    stopwatch.start();
    HRESULT hr = m_sink.beginWriting();
    if (FAILED(hr)) {
        qDebug() << "Fail begin writing";
        return false;
    }
    m_clip.logNewFile();

    WinSourceReader& reader = m_clip.reader();
    IMFSourceReader* source = reader.mediaFoundationReader();
    // Streams are counted once, whether cut at the ending point or ended by the source.
    while (!m_sink.allEnded() && m_clip.isRunning()) {
        DWORD index = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        hr = source->ReadSample(MF_SOURCE_READER_ANY_STREAM, 0, &index, &flags, &time, &sample);
        if (FAILED(hr))
            break;
        // From here on the stream is named by its index in the movie.
        index = m_sinkIndices.value(index, DWORD(-1));
        // Set by writeSample() when it tried to write sound. A failure is then carried past the
        // end of this pass, and the next read overwrites it.
        bool audioWrite = false;
        if (sample)
            hr = writeSample(sample, index, double(time), range, &audioWrite);
        if (SUCCEEDED(hr) && !sample && (flags & MF_SOURCE_READERF_STREAMTICK)) {
            qDebug() << "Stream Tick signaled for stream" << index << "@" << time;
            hr = m_sink.sendStreamTick(index, time);
        }
        // A stream already cut at the ending point can still report its end; ending its segment
        // twice is avoided by asking the sink.
        if ((SUCCEEDED(hr) || audioWrite) && (flags & MF_SOURCE_READERF_ENDOFSTREAM) &&
            m_sinkIndices.values().contains(index) && !m_sink.hasEnded(index)) {
            qDebug() << "Reaching End of stream. Stop receiving sample for stream" << index;
            const HRESULT ended = m_sink.endSegment(index);
            // The earlier failure wins. With the flag cleared below, even a failed sound write now
            // stops the loop, as no later packet of this stream would follow it.
            hr = SUCCEEDED(hr) ? ended : hr;
            audioWrite = false;
        }
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            // Until a picture has gone out, a new type sends the reader back to the starting
            // point; later changes are only logged.
            if (m_sink.written() == 0)
                reader.setCurrentPosition(m_clip.item().getStartingPoint(), false);
            qDebug() << "Current type changed for stream" << index;
        }
        sample.Reset();
        ExportClip::processEvents();
        // A failed audio write counts only when it is the last step of the loop.
        if (FAILED(hr) && !audioWrite)
            break;
    }
    // What the reader's decoders concealed of the streams exported.
    for (auto it = m_sinkIndices.constBegin(); it != m_sinkIndices.constEnd(); ++it) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // The key asks the reader by its own stream index, the value tells picture from sound.
        // Three concealed pictures are counted as (3, 0), three sound packets as (0, 3). A failed
        // query leaves the export's result alone.
        if (SUCCEEDED(source->GetPresentationAttribute(it.key(), VL_SD_CONCEALED, &value)) && value.ulVal)
            m_sink.countConcealed(it.value() == m_videoSink ? int(value.ulVal) : 0,
                                  it.value() == m_videoSink ? 0 : int(value.ulVal));
        PropVariantClear(&value);
    }
    return m_sink.finishMovie(hr, stopwatch);
}

HRESULT MediaFoundationMovieExport::writeSample(IMFSample* sample, DWORD index, double time,
                                                const ExportRange& range, bool* audioWrite)
{
    LONGLONG duration = 0;
    sample->GetSampleDuration(&duration);
    HRESULT hr = S_OK;
    if (m_sink.isVideo(index)) {
        const ExportRange::Cut cut = range.video(time);
        if (cut == ExportRange::Cut::Drop)
            return hr;
        // This picture lies past the range, but its time is still needed: the picture held by the
        // sink is shown until then.
        if (cut == ExportRange::Cut::End)
            return m_sink.cutPictures(index, time);
        return processVideoSampleMediaFoundation(sample, index, time);
    }
    if (!m_sink.isAudio(index)) {
        // Streams that are neither picture nor sound only keep their running time.
        if (time >= range.start())
            m_sink.advance(index, duration);
        return hr;
    }
    switch (range.audio(time, duration)) {
    case ExportRange::Cut::Drop:
        return hr;
    case ExportRange::Cut::End:
        hr = m_sink.endSegment(index);
        break;
    case ExportRange::Cut::Keep: {
        const AssetMetadata& asset = m_clip.asset();
        const DWORD block = soundBlock();
        // Silence has to go in first, because the packet is then stamped with the sink's running
        // time and not its own. At 48000 Hz with 4-byte frames, a packet due at 2.0 s when the
        // sound has reached 1.5 s is preceded by 96000 zero bytes. Gaps under 43 ms are left.
        hr = m_sink.fillSoundGap(index, time - range.start(), double(block) * qMax(asset.sampleRate, 1),
                                 block);
        if (SUCCEEDED(hr))
            hr = m_sink.sendAudioSampleToSinkWriter(sample, index);
        *audioWrite = true;
        break;
    }
    case ExportRange::Cut::Tail: {
        // The part of a packet after the starting point, at time 0.
        *audioWrite = true;
        // Returns past the advance below, since the sink sets the running time to the length of
        // the part itself.
        return writeSoundTail(sample, index, range.tail(time, duration), duration);
    }
    }
    // Moves on even after a failed write, so that the packets after it keep their places.
    m_sink.advance(index, duration);
    return hr;
}

HRESULT MediaFoundationMovieExport::gradePicture(IMFSample* sample, uint8_t* pixels)
{
    OffscreenRenderer& renderer = m_clip.renderer();
    const ScopedContext context = renderer.currentContext();
    if (!m_clip.isCurrent(context))
        return -1;
    ComPtr<IMFMediaBuffer> buffer;
    const HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        return hr;
    }
    // The picture is graded while its buffer is locked; one that cannot be locked leaves the
    // picture before it.
    ComPtr<IMF2DBuffer> buffer2D;
    if (SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(&buffer2D)))) {
        BYTE* scanline = nullptr;
        LONG pitch = 0;
        const bool locked = SUCCEEDED(buffer2D->Lock2D(&scanline, &pitch));
        const int32_t rowLength = pitch;
        renderer.renderMovieFrame(locked ? scanline : nullptr, &rowLength, pixels);
        if (locked)
            buffer2D->Unlock2D();
        return S_OK;
    }
    // Plain memory does not tell its row length, so it comes from the reader's current type. The
    // attribute is unsigned but holds a signed stride: 0xFFFFF880 becomes -1920, rows stored
    // bottom up. Without a type it stays 0.
    int32_t rowLength = 0;
    ComPtr<IMFMediaType> current;
    if (SUCCEEDED(m_clip.reader().mediaFoundationReader()->GetCurrentMediaType(
            MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current)))
        rowLength = int32_t(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0));
    BYTE* bytes = nullptr;
    const bool locked = SUCCEEDED(buffer->Lock(&bytes, nullptr, nullptr));
    renderer.renderMovieFrame(locked ? bytes : nullptr, &rowLength, pixels);
    if (locked)
        buffer->Unlock();
    return S_OK;
}

DWORD MediaFoundationMovieExport::soundBlock() const
{
    const AssetMetadata& asset = m_clip.asset();
    // Stereo at 16 bits gives 4 bytes. An unknown depth of 0 counts as 8 bits, and the result is
    // at least 1 because writeSoundTail() divides by it.
    return DWORD(qMax(1, asset.channels * qMax(asset.bitsPerSample, 8) / 8));
}

HRESULT MediaFoundationMovieExport::writeSoundTail(IMFSample* sample, DWORD index, LONGLONG part,
                                                   LONGLONG duration)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(hr))
        hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr))
        return hr;
    // Whole sample frames from the end, as many as the part lasts.
    const DWORD block = soundBlock();
    // A packet of 4096 bytes lasting 213333 units, with 100100 of them after the starting point,
    // gives 1921 bytes, cut to 1920 for 4-byte frames. They are taken from offset 2176. The
    // minimum keeps float rounding from reaching before the packet's first byte.
    DWORD bytes = qMin(length, DWORD(float(length) / float(duration) * float(part)));
    bytes -= bytes % block;
    // The sink copies the bytes during this call, so the buffer stays locked until it returns.
    hr = m_sink.sendSoundAtStart(index, data + (length - bytes), bytes, part);
    buffer->Unlock();
    return hr;
}

HRESULT MediaFoundationMovieExport::processVideoSampleMediaFoundation(IMFSample* sample, DWORD index,
                                                                      double time)
{
    LONGLONG duration = 0;
    HRESULT hr = sample->GetSampleDuration(&duration);
    if (FAILED(hr)) {
        qDebug() << "Can't retrieve sample duration";
        return hr;
    }
    // The sink returns this with its buffer locked and pixels pointing into it; writePicture()
    // unlocks it.
    MovieSink::Picture graded;
    hr = m_sink.newPicture(&graded);
    if (FAILED(hr))
        return hr;
    hr = gradePicture(sample, graded.pixels);
    if (FAILED(hr))
        return hr;
    // The sink keeps the buffer until it learns from the next picture how long this one lasts. The
    // result returned here is therefore that of writing the picture before.
    return m_sink.writePicture(index, time, duration, std::move(graded));
}

} // namespace Velora
