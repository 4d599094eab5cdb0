#include "render/MovieSink.h"

#include "libav/HundredNanoseconds.h"
#include "libav/LocalMediaInput.h"
#include "media/WinSourceReader.h"
#include "platform/SystemErrorText.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MFSinkWriter.h"
#include "platform/mf/MfAttributeList.h"
#include "platform/mf/MfFormatMapping.h"
#include "platform/mf/MfMemoryBuffer.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "records/Stopwatch.h"
#include "render/ExportClip.h"
#include "render/ExportNaming.h"
#include "render/ExportRange.h"
#include "render/OffscreenRenderer.h"
#include "render/PendingOutput.h"
#include "render/WriteFailure.h"
#include "render/t_EncoderSettings.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Velora {

namespace {

constexpr UINT32 MaximumBitrate = 250000000;

// The AAC bit rate in bytes a second: the wanted one, or below it the highest of the encoder's
// usual rates that the sample rate and channel count can carry (an AAC frame holds at most 6144
// bits a channel for 1024 samples).
UINT32 aacByteRate(UINT32 wanted, int channels, int sampleRate)
{
    const double most = 6144.0 / 1024.0 / 8.0 * qMax(channels, 1) * qMax(sampleRate, 1);
    if (wanted <= most)
        return wanted;
    for (UINT32 rate : {20000u, 16000u, 12000u}) {
        if (rate <= most)
            return rate;
    }
    return UINT32(most);
}

} // namespace

MovieSink::MovieSink(ExportClip& clip) : m_clip(clip) {}

MovieSink::~MovieSink() = default;

void MovieSink::logLeftOut(unsigned stream)
{
    qInfo() << "Stream" << stream
            << "is left out of the export: only the first video and the first audio stream are exported.";
}

void MovieSink::logResult(const char* text, HRESULT result)
{
    qDebug() << text << systemErrorText(result);
}

bool MovieSink::create(PendingOutput& output, const QString& path)
{
    // Writing the movie over its own source would destroy the clip while it is read.
    if (ExportNaming::isSameFile(path, m_clip.asset().path)) {
        qCritical() << "The movie would replace its own source file:<br />" << path
                    << "<br />Choose another destination folder.";
        m_clip.setErrorText(QString("The movie would replace its own source file:\n%1\nChoose another "
                                    "destination folder.")
                                .arg(path));
        return false;
    }
    m_output = &output;
    HRESULT hr = output.create(path, PendingOutput::Kind::Movie) ? S_OK : E_FAIL;
    const std::wstring url = output.path().toStdWString();
    ComPtr<IMFAttributes> attributes;
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&attributes, 1);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(attributes).uint32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1).result();
    if (SUCCEEDED(hr))
        hr = MFCreateSinkWriterFromURL(url.c_str(), nullptr, attributes, &m_sinkWriter);
    m_created = SUCCEEDED(hr);
    if (FAILED(hr)) {
        // The cause the user can mend, when the destination shows it; else, as ever, the guess
        // that another program holds the file, with what the system said.
        const QString reason = WriteFailure::reasonFor(path);
        if (reason.isEmpty()) {
            m_clip.critical(
                "Can't create nor allocate the desired file...\nPlease close, if any, all applications using "
                "the desired destination.\nAborting current rendering job.");
            if (!output.failure().isEmpty())
                m_clip.setErrorText(m_clip.errorText() + '\n' + output.failure());
        } else {
            m_clip.critical(QString("Can't create the movie %1:<br />%2<br />Aborting current rendering job.")
                                .arg(QDir::toNativeSeparators(path), reason));
        }
        return false;
    }
    return true;
}

HRESULT MovieSink::createAudioOutputType(IMFMediaType* type)
{
    const AssetMetadata& asset = m_clip.asset();
    const UINT32 nativeChannels = MFGetAttributeUINT32(type, MF_MT_AUDIO_NUM_CHANNELS, 0);
    const HRESULT hr = type->DeleteAllItems();
    if (FAILED(hr))
        return hr;
    // Setting the major type on a store just emptied cannot fail.
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    return MfAttributeList(type)
        .guid(MF_MT_SUBTYPE, MFAudioFormat_AAC)
        .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32(asset.bitsPerSample))
        .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(asset.sampleRate))
        .uint32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(asset.channels))
        .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND,
                aacByteRate(nativeChannels < 3 ? 24000 : 72000, asset.channels, asset.sampleRate))
        .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1)
        .result();
}

HRESULT MovieSink::setVideoFormat(IMFMediaType* type, const GUID& subtype)
{
    const AssetMetadata& asset = m_clip.asset();
    const QSize size = m_clip.renderer().outputSize();
    // The source's own size keeps its pixels, and says their shape as the source does; any other
    // size is filled with square pixels at the picture's display aspect. The pictures are
    // progressive: an interlaced source is deinterlaced as it is read.
    const bool ownPixels = asset.isOwnSize(size) && asset.hasNonSquarePixels();
    return MfAttributeList(type)
        .guid(MF_MT_MAJOR_TYPE, MFMediaType_Video)
        .guid(MF_MT_SUBTYPE, subtype)
        .uint32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive)
        .pair(MF_MT_FRAME_SIZE, UINT32(size.width()), UINT32(size.height()))
        .pair(MF_MT_FRAME_RATE, asset.fpsNumerator, asset.fpsDenominator)
        .pair(MF_MT_PIXEL_ASPECT_RATIO, ownPixels ? asset.pixelAspectNumerator : 1,
              ownPixels ? asset.pixelAspectDenominator : 1)
        .result();
}

HRESULT MovieSink::createVideoOutputType(IMFMediaType* type)
{
    if (!type)
        return E_POINTER;
    HRESULT hr = type->DeleteAllItems();
    if (SUCCEEDED(hr))
        hr = setVideoFormat(type, MFVideoFormat_H264);
    if (FAILED(hr))
        return hr;
    // An unknown bit rate (-1) goes on as its 32-bit pattern.
    const int64_t bitrate = m_clip.asset().bitrate;
    const t_EncoderSettings* encoder = m_clip.settings().encoder.get();
    MfAttributeList set(type);
    set.uint32(MF_MT_AVG_BITRATE, bitrate > MaximumBitrate ? MaximumBitrate : UINT32(bitrate))
        .uint32(MF_MT_MPEG2_LEVEL, UINT32(encoder ? encoder->level : 51));
    // The picture is graded as stored and the movie carries the source's turn as a tag, as the
    // camera wrote it: players show it upright.
    if (const UINT32 rotation = sourceRotation())
        set.uint32(MF_MT_VIDEO_ROTATION, rotation);
    return set.result();
}

HRESULT MovieSink::createOutputMediaType(IMFMediaType* type)
{
    GUID major = GUID_NULL;
    const HRESULT hr = type->GetGUID(MF_MT_MAJOR_TYPE, &major);
    if (SUCCEEDED(hr) && major == MFMediaType_Audio)
        return createAudioOutputType(type);
    if (SUCCEEDED(hr) && major == MFMediaType_Video)
        return createVideoOutputType(type);
    return hr;
}

void MovieSink::setVideoInputTypeAndEncoderAttributes(IMFMediaType* type, IMFAttributes* attributes)
{
    HRESULT hr = setVideoFormat(type, VideoInputSubtype);
    // The frames come back in the source's range: the encoder must know it, or a full-range
    // picture loses its contrast when played.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE,
                             m_clip.asset().colorRange == 2 ? MFNominalRange_0_255 : MFNominalRange_16_235);
    if (SUCCEEDED(hr))
        hr = MfFormatMapping::describeColour(movieColour(), type);
    const t_EncoderSettings* encoder = m_clip.settings().encoder.get();
    const UINT32 quality = UINT32(encoder ? encoder->quality : 100);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(attributes)
                 .uint32(CODECAPI_AVEncCommonQuality, quality)
                 .uint32(CODECAPI_AVEncCommonQualityVsSpeed, quality)
                 .uint32(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality)
                 .result();
    if (FAILED(hr)) {
        type->DeleteAllItems();
        attributes->DeleteAllItems();
    }
}

UINT32 MovieSink::sourceRotation() const
{
    const WinSourceReader& reader = m_clip.reader();
    if (IMFSourceReader* source = reader.mediaFoundationReader()) {
        ComPtr<IMFMediaType> native;
        if (SUCCEEDED(source->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native)))
            return MFGetAttributeUINT32(native, MF_MT_VIDEO_ROTATION, 0);
    } else if (AVFormatContext* format = reader.videoFormatContext()) {
        const int stream = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
        if (stream >= 0)
            return MfFormatMapping::rotationOf(format->streams[stream]);
    }
    return 0;
}

ColourDescription MovieSink::sourceColour() const
{
    const int height = int(m_clip.asset().height);
    const WinSourceReader& reader = m_clip.reader();
    if (IMFSourceReader* source = reader.mediaFoundationReader()) {
        ComPtr<IMFMediaType> native;
        if (SUCCEEDED(source->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native)))
            return MfFormatMapping::colourOf(native, height);
    } else if (AVFormatContext* format = reader.videoFormatContext()) {
        const int stream = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
        if (stream >= 0)
            return ColourDescription::of(format->streams[stream]->codecpar);
    }
    return ColourDescription::of(AVCOL_SPC_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, height);
}

ColourDescription MovieSink::deliveredColour(const ColourDescription& source, int outputHeight)
{
    const bool standardDefinition = source.matrix == AVCOL_SPC_BT470BG ||
                                    source.matrix == AVCOL_SPC_SMPTE170M || source.matrix == AVCOL_SPC_FCC;
    if (outputHeight <= HighestStandardDefinition || !standardDefinition)
        return source;
    // BT.601's curve is BT.709's; only the matrix changes the values, and the primaries are
    // named as HD expects (no gamut conversion: the two lie within a few thousandths).
    return ColourDescription::of(AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709, outputHeight);
}

ColourDescription MovieSink::movieColour() const
{
    return deliveredColour(sourceColour(), m_clip.renderer().outputSize().height());
}

HRESULT MovieSink::addStream(IMFMediaType* type, DWORD* index)
{
    return m_sinkWriter->AddStream(type, index);
}

HRESULT MovieSink::setInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes* attributes)
{
    return m_sinkWriter->SetInputMediaType(index, type, attributes);
}

bool MovieSink::prepare(const ExportRange& range)
{
    m_start = range.start();
    m_frameDuration = range.frameDuration();
    m_pictureEnd = range.start();
    m_movieEnd = m_shortestPicture = m_longestPicture = m_lastDuration = 0;
    m_held = HeldPicture();
    for (DWORD index : m_videoStreams + m_audioStreams)
        m_sampleTimes[index] = 0;
    m_written = 0;
    m_endedStreams.clear();
    m_concealedPictures = m_concealedSounds = 0;
    m_silencedSound = 0;
    if (!m_clip.reader().setCurrentPosition(m_clip.item().getStartingPoint(), false)) {
        m_clip.critical("Can't set current frame position on renderer. <br /> Canceling rendering now");
        return false;
    }
    return true;
}

HRESULT MovieSink::beginWriting()
{
    const HRESULT hr = m_sinkWriter->BeginWriting();
    if (FAILED(hr))
        m_clip.setErrorText("Can't begin writing the movie file: " + systemErrorText(hr));
    return hr;
}

HRESULT MovieSink::newPicture(Picture* picture)
{
    const QSize output = m_clip.renderer().outputSize();
    const DWORD size = DWORD(output.width() / 2) * 4 * DWORD(qMax(output.height(), 0));
    picture->pixels = nullptr;
    // Not zeroed first: the read-back writes every byte of it.
    HRESULT hr = createMemoryBuffer<MfMemoryBuffer>(&picture->buffer, size, false);
    if (FAILED(hr)) {
        qDebug() << "Can't create buffer";
        return hr;
    }
    BYTE* data = nullptr;
    hr = picture->buffer->Lock(&data, nullptr, nullptr);
    if (FAILED(hr)) {
        qDebug() << "Can't lock buffer";
        return hr;
    }
    picture->pixels = data;
    hr = picture->buffer->SetCurrentLength(size);
    if (FAILED(hr))
        // Spelt so: log readers search for this text.
        qDebug() << "Can't set current lenght";
    return hr;
}

HRESULT MovieSink::writePicture(DWORD index, double time, LONGLONG duration, Picture&& picture)
{
    picture.buffer->Unlock();
    picture.pixels = nullptr;
    // The first picture starts the movie: the in point falls between two pictures' times by up
    // to half a frame, and where a variable rate slows down, by up to its picture's time.
    const LONGLONG movieTime =
        m_written == 0 && !m_held.buffer ? 0 : qMax<LONGLONG>(0, std::llround(time - m_start));
    // The picture before lasts until this one: a source's own durations are those of its
    // packets, which need not be its pictures' (reordered, or one tick each as some muxers write).
    const HRESULT hr = m_held.buffer ? sendHeldPicture(movieTime - m_held.time) : S_OK;
    m_held = {std::move(picture.buffer), index, movieTime, duration, time};
    m_pictureEnd = qMax(m_pictureEnd, time + double(duration > 0 ? duration : m_frameDuration));
    return hr;
}

HRESULT MovieSink::sendHeldPicture(LONGLONG duration)
{
    HeldPicture held = std::move(m_held);
    m_held = HeldPicture();
    if (duration <= 0)
        duration = m_frameDuration;
    const HRESULT hr = sendFrameToSinkWriter(held.index, held.buffer, held.time, duration);
    if (FAILED(hr)) {
        qDebug() << "Something wen't wrong when trying to render frame to disk";
        return hr;
    }
    m_shortestPicture = m_written == 0 ? duration : qMin(m_shortestPicture, duration);
    m_longestPicture = qMax(m_longestPicture, duration);
    m_lastDuration = duration;
    m_movieEnd = qMax(m_movieEnd, held.time + duration);
    m_pictureEnd = qMax(m_pictureEnd, held.sourceTime + double(duration));
    m_clip.report(++m_written);
    return hr;
}

HRESULT MovieSink::cutPictures(DWORD index, double time)
{
    extendPictureEnd(time);
    const HRESULT pictures =
        m_held.buffer ? sendHeldPicture(qMax<LONGLONG>(0, std::llround(time - m_start)) - m_held.time) : S_OK;
    const HRESULT ended = endSegment(index);
    return FAILED(pictures) ? pictures : ended;
}

HRESULT MovieSink::endPictures()
{
    if (!m_held.buffer)
        return S_OK;
    // The last picture lasts as long as its own sample says, unless that is less than half the
    // time the one before it was shown: then as long as that one.
    const LONGLONG own = m_held.duration;
    return sendHeldPicture(m_lastDuration > 0 && own < m_lastDuration / 2 ? m_lastDuration : own);
}

HRESULT MovieSink::sendFrameToSinkWriter(DWORD index, IMFMediaBuffer* picture, LONGLONG time,
                                         LONGLONG duration)
{
    // The writer only reads the buffer, and holds it until it is encoded.
    ComPtr<IMFSample> sample;
    const char* failure = "Can't create media sample";
    HRESULT hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr) && FAILED(hr = sample->AddBuffer(picture)))
        failure = "Can't add buffer";
    if (SUCCEEDED(hr) && FAILED(hr = sample->SetSampleTime(time)))
        failure = "Can't set sample time";
    if (SUCCEEDED(hr) && FAILED(hr = sample->SetSampleDuration(duration)))
        failure = "Can't set sample duration";
    if (SUCCEEDED(hr) && FAILED(hr = m_sinkWriter->WriteSample(index, sample)))
        failure = "Can't write sample";
    if (hr != S_OK) {
        qDebug() << failure;
        qWarning() << "write sample failed in sendFrameToSinkWriter. Error:" << systemErrorText(hr);
    }
    return hr;
}

HRESULT MovieSink::fillSoundGap(DWORD index, double movieTime, double bytesPerSecond, DWORD block)
{
    // Time stamps of sound wander by a few milliseconds; a gap is two AAC frames or more.
    constexpr LONGLONG SmallestGap = 430000;
    const LONGLONG running = m_sampleTimes.value(index);
    const LONGLONG gap = LONGLONG(movieTime) - running;
    if (running <= 0 || gap < SmallestGap || block == 0)
        return S_OK;
    DWORD bytes = DWORD(double(gap) / HundredNsPerSecond * bytesPerSecond);
    bytes -= bytes % block;
    const HRESULT hr = sendAudioBuffer(index, nullptr, bytes, gap);
    if (SUCCEEDED(hr)) {
        advance(index, gap);
        m_silencedSound += gap;
    }
    return hr;
}

void MovieSink::countConcealed(int pictures, int soundPackets)
{
    m_concealedPictures += pictures;
    m_concealedSounds += soundPackets;
}

void MovieSink::reportPlacement() const
{
    qInfo().noquote() << QString("The movie's %1 pictures are the source's, each once at its own time (none "
                                 "repeated or dropped), shown for %2 to %3 ms.")
                             .arg(m_written)
                             .arg(double(m_shortestPicture) / 10000.0, 0, 'f', 1)
                             .arg(double(m_longestPicture) / 10000.0, 0, 'f', 1);
}

void MovieSink::reportDamage()
{
    QStringList said;
    if (m_concealedPictures > 0)
        said << (m_concealedPictures == 1
                     ? QString("concealed 1 damaged picture")
                     : QString("concealed %1 damaged pictures").arg(m_concealedPictures));
    if (m_concealedSounds > 0) {
        QString sound = m_concealedSounds == 1
                            ? QString("concealed 1 damaged sound packet")
                            : QString("concealed %1 damaged sound packets").arg(m_concealedSounds);
        if (m_silencedSound > 0)
            sound +=
                QString(" with %1 s of silence").arg(double(m_silencedSound) / HundredNsPerSecond, 0, 'f', 2);
        said << sound;
    }
    // Sound that ends well before the picture (lost at the end, or shorter in the source) is said.
    constexpr LONGLONG Noticeable = 1000000;
    if (!m_soundStreams.isEmpty()) {
        LONGLONG sound = -1;
        for (auto it = m_sampleTimes.constBegin(); it != m_sampleTimes.constEnd(); ++it) {
            if (m_soundStreams.contains(it.key()))
                sound = qMax(sound, it.value());
        }
        if (sound >= 0 && m_movieEnd - sound >= Noticeable)
            said << QString("the sound ends %1 s before the picture")
                        .arg(double(m_movieEnd - sound) / HundredNsPerSecond, 0, 'f', 2);
    }
    if (said.isEmpty())
        return;
    QString text = said.join("; ");
    text[0] = text[0].toUpper();
    text += '.';
    qWarning().noquote() << QString("%1 was exported as it could be read: %2").arg(m_clip.asset().name, text);
    m_clip.setNotice(text);
}

HRESULT MovieSink::sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index)
{
    HRESULT hr = sample->SetSampleTime(m_sampleTimes.value(index));
    return SUCCEEDED(hr) ? m_sinkWriter->WriteSample(index, sample) : hr;
}

HRESULT MovieSink::sendAudioBuffer(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration)
{
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFSample> sample;
    BYTE* data = nullptr;
    // A new memory buffer is zero-filled: without samples it is silence.
    HRESULT hr = MFCreateMemoryBuffer(bytes, &buffer);
    if (SUCCEEDED(hr) && samples && SUCCEEDED(hr = buffer->Lock(&data, nullptr, nullptr))) {
        std::copy(samples, samples + bytes, data);
        buffer->Unlock();
    }
    if (SUCCEEDED(hr))
        hr = buffer->SetCurrentLength(bytes);
    if (SUCCEEDED(hr))
        hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer);
    if (SUCCEEDED(hr))
        hr = sample->SetSampleDuration(duration);
    if (SUCCEEDED(hr))
        hr = sendAudioSampleToSinkWriter(sample, index);
    return hr;
}

HRESULT MovieSink::sendSoundAtStart(DWORD index, const uint8_t* samples, DWORD bytes, LONGLONG duration)
{
    const HRESULT hr = sendAudioBuffer(index, samples, bytes, duration);
    if (SUCCEEDED(hr))
        m_sampleTimes[index] = duration;
    return hr;
}

HRESULT MovieSink::sendStreamTick(DWORD index, LONGLONG time)
{
    return m_sinkWriter->SendStreamTick(index, time);
}

HRESULT MovieSink::endSegment(DWORD index)
{
    const HRESULT pictures = isVideo(index) ? endPictures() : S_OK;
    HRESULT hr = m_sinkWriter->NotifyEndOfSegment(index);
    if (FAILED(pictures))
        hr = pictures;
    m_videoStreams.remove(index);
    m_audioStreams.remove(index);
    m_endedStreams.insert(index);
    return hr;
}

bool MovieSink::finishMovie(HRESULT result, Stopwatch& stopwatch)
{
    // A loop that stopped before its picture's end still has its last picture.
    if (SUCCEEDED(result) && m_clip.isRunning())
        result = endPictures();
    m_held = HeldPicture();
    if (FAILED(result)) {
        logResult("Fail rendering video file. Error:", result);
        m_clip.setErrorText("Rendering the movie failed: " + systemErrorText(result));
        m_clip.report(RenderStatus::Queued);
        return false;
    }
    if (m_clip.endedEarly(m_written, m_pictureEnd)) {
        // A movie shorter than its clip is not kept: it would pass for the whole clip.
        discard();
        return false;
    }
    if (!m_clip.isRunning()) {
        // A cancelled movie is deleted: finalising it first would only keep the window waiting.
        discard();
        m_clip.report(RenderStatus::Queued);
        return true;
    }
    ExportClip::processEvents();
    m_clip.report(RenderStatus::Finalizing);
    ExportClip::processEvents();
    const HRESULT hr = m_sinkWriter->Finalize();
    if (FAILED(hr)) {
        logResult("Fail finalizing video file. Error:", hr);
        m_clip.setErrorText("Finalizing the movie failed: " + systemErrorText(hr));
        m_clip.report(RenderStatus::Queued);
        return false;
    }
    m_sinkWriter.Reset();
    reportPlacement();
    reportDamage();
    qDebug() << "Rendering finished:"
             << "\t" << m_written << "frames rendered"
             << "\t in" << stopwatch.elapsedMilliseconds() << "ms";
    if (!m_clip.isRunning()) {
        discard();
        m_clip.report(RenderStatus::Queued);
        return true;
    }
    // Complete only now: a killed or failed run leaves nothing under the movie's name.
    if (!m_output->publish(m_clip.settings().skipExisting == 0)) {
        m_clip.setErrorText("The movie could not take its name: " + m_output->failure());
        return false;
    }
    m_clip.report(RenderStatus::Done);
    ExportClip::processEvents();
    return true;
}

void MovieSink::discard()
{
    if (!m_created)
        return;
    // The sink writer holds the file open until it goes.
    m_sinkWriter.Reset();
    m_output->discard();
    m_created = false;
}

} // namespace Velora
