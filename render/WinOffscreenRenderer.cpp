#include "render/WinOffscreenRenderer.h"

#include "gpu/FramePipeline.h"
#include "libav/LocalMediaInput.h"
#include "libav/PictureConverter.h"
#include "libav/StreamDecoder.h"
#include "media/Frame.h"
#include "platform/SystemErrorText.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MFSinkWriter.h"
#include "platform/mf/MfAttributeList.h"
#include "platform/mf/MfFormatMapping.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "records/Stopwatch.h"
#include "render/ExportRange.h"
#include "render/FrameGrid.h"
#include "render/LibAVSourceFile.h"
#include "render/TiffWriterPool.h"
#include "render/t_EncoderSettings.h"
#include "render/t_OutputSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLDebugMessage>
#include <QStringList>

#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace Velora {

namespace {

const GUID s_yuy2Subtype = MFVideoFormat_YUY2;
const GUID s_pcmSubtype = MFAudioFormat_PCM;

constexpr double HundredNsPerSecond = 10000000.0;
constexpr UINT32 MaximumBitrate = 250000000;

// Every container keeps the same streams in a movie: its first picture and its first sound.
void logLeftOut(unsigned stream)
{
    qInfo() << "Stream" << stream
            << "is left out of the export: only the first video and the first audio stream are exported.";
}

void processEvents()
{
    QCoreApplication::processEvents();
}

// The clip's metadata reads and the reader's first decode have freed their pictures by now, but
// glibc keeps freed memory in the arenas of the threads that used it, where the encoder's
// threads cannot reuse it: it goes back to the system before the encoder takes its frames.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// A message written for the error dialog, as the queue row shows it.
QString plainText(const QString& text)
{
    QStringList lines = text.split("<br />");
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join('\n');
}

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

// Keeps a clip's show-original flag clear while the export's grade is set up.
class ShowOriginalSuspender
{
public:
    explicit ShowOriginalSuspender(ClipSettings* settings)
        : m_settings(settings), m_wasSet(settings && settings->getOriginal())
    {
        if (m_wasSet)
            m_settings->setOriginal(false);
    }
    ~ShowOriginalSuspender()
    {
        if (m_wasSet)
            m_settings->setOriginal(true);
    }

private:
    ClipSettings* m_settings;
    bool m_wasSet;
};

} // namespace

// The decoders, converters and buffers of the FFmpeg-decoded movie loop, and where it stands;
// released when it ends.
struct LibAVExport
{
    explicit LibAVExport(const SequenceItem& item) : range(ExportRange::forLibAV(item)) {}
    ~LibAVExport()
    {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&audioFrame);
        swr_free(&resampler);
        avcodec_free_context(&videoCodec);
        avcodec_free_context(&audioCodec);
        LocalMediaInput::close(&format);
    }
    LibAVExport(const LibAVExport&) = delete;
    LibAVExport& operator=(const LibAVExport&) = delete;

    // Both streams count from the picture's start, as the reader does (MPEG-TS streams start well
    // after 0, and their sound often before the picture): the sound keeps in step with it.
    double time(const AVStream* stream, int64_t value) const
    {
        return std::trunc(double(value) * av_q2d(stream->time_base) * HundredNsPerSecond - origin);
    }

    const ExportRange range;
    double origin = 0.0;
    DWORD videoIndex = DWORD(-1);
    DWORD audioIndex = DWORD(-1);
    AVFormatContext* format = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVStream* videoSource = nullptr;
    AVStream* audioSource = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* audioFrame = nullptr;
    PictureConverter scaler;
    SwrContext* resampler = nullptr;
    std::vector<uint8_t> yuyv;
    std::vector<uint8_t> audio;
    // The result of the last write or end of segment.
    HRESULT last = S_OK;
    bool aborted = false;
    // Packets the decoders could not decode whole, concealed and gone on from.
    int damagedPictures = 0;
    int damagedSounds = 0;
};

WinOffscreenRenderer::WinOffscreenRenderer(std::atomic<bool>* running, QOffscreenSurface* surface)
    : OffscreenRenderer(surface), m_running(running)
{
}

WinOffscreenRenderer::~WinOffscreenRenderer()
{
    delete m_reader;
    m_sinkWriter.Reset();
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_sampleTimes.clear();
}

void WinOffscreenRenderer::onDebugMessageLoad(const QOpenGLDebugMessage& message)
{
    qDebug() << message;
}

void WinOffscreenRenderer::logResult(const char* text, HRESULT result)
{
    qDebug() << text << systemErrorText(result);
}

void WinOffscreenRenderer::critical(const char* text)
{
    qCritical() << text;
    m_errorText = plainText(QString::fromUtf8(text));
}

void WinOffscreenRenderer::report(int status)
{
    emit progressUpdated(&m_item->getUuid(), status);
}

bool WinOffscreenRenderer::initialize(const SequenceItem* item, const t_OutputSettings* settings)
{
    m_item = item;
    m_settings = settings;
    const ShowOriginalSuspender suspender(item ? item->getSettings() : nullptr);
    return initializeRenderer();
}

bool WinOffscreenRenderer::initializeRenderer()
{
    m_imageMode = m_settings->movie == 0;
    if (!initializeOpenGL()) {
        critical("Can't initialize openGL for on disk rendering.");
        return false;
    }
    m_reader = new WinSourceReader(false);
    if (!m_reader->initializeFromSequenceItem(const_cast<SequenceItem*>(m_item))) {
        critical("Can't initialize source reader for on disk rendering.");
        return false;
    }
    m_api = m_reader->decodingApi();
    qDebug() << "API used:" << int(m_api);
    // The FFmpeg movie loop opens decoders of its own (openLibAVDecoders): the reader's would
    // only hold their threads and pictures.
    if (!m_imageMode && m_api == DecodingApi::FFmpeg)
        m_reader->releaseDecoders();
    releaseFreedMemory();
    if (!m_imageMode && !initializeSinkWriter())
        return false;
    return true;
}

QString WinOffscreenRenderer::movieFilePath() const
{
    return naming().movieFilePath();
}

bool WinOffscreenRenderer::initializeSinkWriter()
{
    const QString path = movieFilePath();
    // Writing the movie over its own source would destroy the clip while it is read.
    if (ExportNaming::isSameFile(path, m_item->getAsset()->path)) {
        qCritical() << "The movie would replace its own source file:<br />" << path
                    << "<br />Choose another destination folder.";
        m_errorText = QString("The movie would replace its own source file:\n%1\nChoose another destination "
                              "folder.")
                          .arg(path);
        return false;
    }
    const std::wstring url = path.toStdWString();
    ComPtr<IMFAttributes> attributes;
    HRESULT hr = MFCreateAttributes(&attributes, 1);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(attributes).uint32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1).result();
    if (SUCCEEDED(hr))
        hr = MFCreateSinkWriterFromURL(url.c_str(), nullptr, attributes, &m_sinkWriter);
    m_movieCreated = SUCCEEDED(hr);
    if (FAILED(hr)) {
        critical(
            "Can't create nor allocate the desired file...\nPlease close, if any, all applications using "
            "the desired destination.\nAborting current rendering job.");
        return false;
    }
    hr = m_api == DecodingApi::MediaFoundation ? mapStreamsMediaFoundation()
         : m_api == DecodingApi::FFmpeg        ? mapStreamsLibAV()
                                               : HRESULT(-1);
    if (FAILED(hr)) {
        static const char mappingFailed[] = "Failed to map input and/or output streams.<br />Try different "
                                            "settings (ie. resolution, etc.).<br />Error:";
        const QString text = systemErrorText(hr);
        if (!text.isEmpty())
            qCritical().noquote() << mappingFailed << text;
        const QString reason = m_errorText.isEmpty() ? text : m_errorText;
        m_errorText = plainText(QString::fromLatin1(mappingFailed)) + " " + reason;
        return false;
    }
    return true;
}

HRESULT WinOffscreenRenderer::mapStreamsMediaFoundation()
{
    IMFSourceReader* source = m_reader->mediaFoundationReader();
    if (!source)
        return E_POINTER;
    m_sinkIndices.clear();
    bool videoMapped = false;
    bool audioMapped = false;
    for (DWORD i = 0;; ++i) {
        BOOL selected = FALSE;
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
        if ((!video && major != MFMediaType_Audio) || (video ? videoMapped : audioMapped)) {
            logLeftOut(i);
            hr = source->SetStreamSelection(i, FALSE);
            if (FAILED(hr))
                return hr;
            continue;
        }
        (video ? videoMapped : audioMapped) = true;
        ++m_streamCount;
        hr = source->SetStreamSelection(i, TRUE);
        if (SUCCEEDED(hr))
            hr = video ? createVideoOutputType(type) : createAudioOutputType(type);
        DWORD sinkIndex = 0;
        if (SUCCEEDED(hr))
            hr = m_sinkWriter->AddStream(type, &sinkIndex);
        if (SUCCEEDED(hr) && sinkIndex != DWORD(m_sinkIndices.size()))
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = setInputMediaType(i, sinkIndex, major);
        if (FAILED(hr))
            return hr;
        m_sinkIndices.insert(i, sinkIndex);
        (video ? m_videoStreams : m_audioStreams).insert(sinkIndex);
    }
}

HRESULT WinOffscreenRenderer::createAudioOutputType(IMFMediaType* type)
{
    const AssetMetadata* asset = m_item->getAsset();
    const UINT32 nativeChannels = MFGetAttributeUINT32(type, MF_MT_AUDIO_NUM_CHANNELS, 0);
    const HRESULT hr = type->DeleteAllItems();
    if (FAILED(hr))
        return hr;
    // Setting the major type on a store just emptied cannot fail.
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    return MfAttributeList(type)
        .guid(MF_MT_SUBTYPE, MFAudioFormat_AAC)
        .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32(asset->bitsPerSample))
        .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(asset->sampleRate))
        .uint32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(asset->channels))
        .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND,
                aacByteRate(nativeChannels < 3 ? 24000 : 72000, asset->channels, asset->sampleRate))
        .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1)
        .result();
}

HRESULT WinOffscreenRenderer::setVideoFormat(IMFMediaType* type, const GUID& subtype)
{
    const AssetMetadata* asset = m_item->getAsset();
    return MfAttributeList(type)
        .guid(MF_MT_MAJOR_TYPE, MFMediaType_Video)
        .guid(MF_MT_SUBTYPE, subtype)
        .uint32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive)
        .pair(MF_MT_FRAME_SIZE, UINT32(m_settings->width), UINT32(m_settings->height))
        .pair(MF_MT_FRAME_RATE, asset->fpsNumerator, asset->fpsDenominator)
        .pair(MF_MT_PIXEL_ASPECT_RATIO, 1, 1)
        .result();
}

HRESULT WinOffscreenRenderer::createVideoOutputType(IMFMediaType* type)
{
    if (!type)
        return E_POINTER;
    HRESULT hr = type->DeleteAllItems();
    if (SUCCEEDED(hr))
        hr = setVideoFormat(type, MFVideoFormat_H264);
    if (FAILED(hr))
        return hr;
    // An unknown bit rate (-1) goes on as its 32-bit pattern.
    const int64_t bitrate = m_item->getAsset()->bitrate;
    MfAttributeList set(type);
    set.uint32(MF_MT_AVG_BITRATE, bitrate > MaximumBitrate ? MaximumBitrate : UINT32(bitrate))
        .uint32(MF_MT_MPEG2_LEVEL, UINT32(m_settings->encoder ? m_settings->encoder->level : 51));
    // The picture is graded as stored and the movie carries the source's turn as a tag, as the
    // camera wrote it: players show it upright.
    if (const UINT32 rotation = sourceRotation())
        set.uint32(MF_MT_VIDEO_ROTATION, rotation);
    return set.result();
}

HRESULT WinOffscreenRenderer::setInputMediaType(DWORD index, DWORD sinkIndex, const GUID& majorType)
{
    IMFSourceReader* source = m_reader->mediaFoundationReader();
    const bool video = majorType == MFMediaType_Video;
    if (!video && majorType != MFMediaType_Audio)
        return E_UNEXPECTED;
    ComPtr<IMFMediaType> wanted;
    HRESULT hr = MFCreateMediaType(&wanted);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(wanted)
                 .guid(MF_MT_MAJOR_TYPE, majorType)
                 .guid(MF_MT_SUBTYPE, video ? s_yuy2Subtype : s_pcmSubtype)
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
    if (SUCCEEDED(hr) && video) {
        input->DeleteAllItems();
        setVideoInputTypeAndEncoderAttributes(input, encoderAttributes);
    }
    if (SUCCEEDED(hr) && FAILED(m_sinkWriter->SetInputMediaType(sinkIndex, input, encoderAttributes)))
        hr = MF_E_INVALIDMEDIATYPE;
    return hr;
}

void WinOffscreenRenderer::setVideoInputTypeAndEncoderAttributes(IMFMediaType* type,
                                                                 IMFAttributes* attributes)
{
    HRESULT hr = setVideoFormat(type, s_yuy2Subtype);
    // The frames come back in the source's range: the encoder must know it, or a full-range
    // picture loses its contrast when played.
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, m_item->getAsset()->colorRange == 2
                                                            ? MFNominalRange_0_255
                                                            : MFNominalRange_16_235);
    // A neutral grade gives back the source's values: the movie is in the source's colour, and
    // its frames are converted back with the matrix it is tagged with.
    const ColourDescription colour = sourceColour();
    m_pipeline->processor()->setOutputMatrix(colour.matrix);
    if (SUCCEEDED(hr))
        hr = MfFormatMapping::describeColour(colour, type);
    const UINT32 quality = UINT32(m_settings->encoder ? m_settings->encoder->quality : 100);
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

UINT32 WinOffscreenRenderer::sourceRotation() const
{
    if (IMFSourceReader* source = m_reader->mediaFoundationReader()) {
        ComPtr<IMFMediaType> native;
        if (SUCCEEDED(source->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native)))
            return MFGetAttributeUINT32(native, MF_MT_VIDEO_ROTATION, 0);
    } else if (AVFormatContext* format = m_reader->videoFormatContext()) {
        const int stream = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
        if (stream >= 0)
            return MfFormatMapping::rotationOf(format->streams[stream]);
    }
    return 0;
}

ColourDescription WinOffscreenRenderer::sourceColour() const
{
    const int height = int(m_item->getAsset()->height);
    if (IMFSourceReader* source = m_reader->mediaFoundationReader()) {
        ComPtr<IMFMediaType> native;
        if (SUCCEEDED(source->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native)))
            return MfFormatMapping::colourOf(native, height);
    } else if (AVFormatContext* format = m_reader->videoFormatContext()) {
        const int stream = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
        if (stream >= 0)
            return ColourDescription::of(format->streams[stream]->codecpar);
    }
    return ColourDescription::of(AVCOL_SPC_UNSPECIFIED, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, height);
}

bool WinOffscreenRenderer::runVideoMode()
{
    if (m_api == DecodingApi::MediaFoundation)
        return runVideoModeMediaFoundation();
    if (m_api == DecodingApi::FFmpeg)
        return runVideoModeLibAV();
    return false;
}

bool WinOffscreenRenderer::prepareMovieLoop(const ExportRange& range)
{
    const AssetMetadata* asset = m_item->getAsset();
    m_grid = FrameGrid(double(asset->fpsNumerator) / qMax<uint32_t>(asset->fpsDenominator, 1), range.start());
    m_pictureEnd = range.start();
    const size_t frameBufferSize = size_t(m_settings->width / 2) * 4 * size_t(qMax(m_settings->height, 0));
    for (DWORD index : m_videoStreams + m_audioStreams)
        m_sampleTimes[index] = 0;
    m_written = 0;
    m_endedStreams.clear();
    try {
        m_frameBuffer.assign(frameBufferSize, 0);
    } catch (const std::bad_alloc&) {
        qDebug() << "Can't allocate frame buffer in rendering loop";
        m_errorText = "Can't allocate the frame buffer.";
        return false;
    }
    if (!m_reader->setCurrentPosition(m_item->getStartingPoint(), false)) {
        critical("Can't set current frame position on renderer. <br /> Canceling rendering now");
        return false;
    }
    return true;
}

void WinOffscreenRenderer::logNewFile() const
{
    qDebug() << "New file to render:    " << m_item->getAsset()->name
             << "   with starting point:" << m_item->getStartingPoint()
             << "   and ending point: " << m_item->getEndingPoint();
    qDebug() << "Settings:" << *m_item->getSettings();
}

HRESULT WinOffscreenRenderer::sendAudioBuffer(DWORD index, const uint8_t* samples, DWORD bytes,
                                              LONGLONG duration)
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

HRESULT WinOffscreenRenderer::sendSilence(DWORD index, LONGLONG duration, DWORD bytes)
{
    const HRESULT hr = sendAudioBuffer(index, nullptr, bytes, duration);
    if (SUCCEEDED(hr))
        m_sampleTimes[index] = duration;
    return hr;
}

HRESULT WinOffscreenRenderer::endSegment(DWORD index)
{
    const HRESULT hr = m_sinkWriter->NotifyEndOfSegment(index);
    m_videoStreams.remove(index);
    m_audioStreams.remove(index);
    m_endedStreams.insert(index);
    return hr;
}

bool WinOffscreenRenderer::runVideoModeMediaFoundation()
{
    const ExportRange range = ExportRange::forMediaFoundation(*m_item);
    if (!prepareMovieLoop(range))
        return false;
    report(0);
    processEvents();
    Stopwatch stopwatch;
    stopwatch.start();
    HRESULT hr = m_sinkWriter->BeginWriting();
    if (FAILED(hr)) {
        qDebug() << "Fail begin writing";
        m_errorText = "Can't begin writing the movie file: " + systemErrorText(hr);
        return false;
    }
    logNewFile();

    IMFSourceReader* source = m_reader->mediaFoundationReader();
    // Streams are counted once, whether cut at the ending point or ended by the source.
    while (m_streamCount > 0 && isRunning() && m_endedStreams.size() < m_streamCount) {
        DWORD index = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        hr = source->ReadSample(MF_SOURCE_READER_ANY_STREAM, 0, &index, &flags, &time, &sample);
        if (FAILED(hr))
            break;
        // From here on the stream is named by its index in the movie.
        index = m_sinkIndices.value(index, DWORD(-1));
        bool audioWrite = false;
        if (sample)
            hr = writeMediaFoundationSample(sample, index, double(time), range, &audioWrite);
        if (SUCCEEDED(hr) && !sample && (flags & MF_SOURCE_READERF_STREAMTICK)) {
            qDebug() << "Stream Tick signaled for stream" << index << "@" << time;
            hr = m_sinkWriter->SendStreamTick(index, time);
        }
        if ((SUCCEEDED(hr) || audioWrite) && (flags & MF_SOURCE_READERF_ENDOFSTREAM) &&
            m_sinkIndices.values().contains(index) && !m_endedStreams.contains(index)) {
            qDebug() << "Reaching End of stream. Stop receiving sample for stream" << index;
            if (m_videoStreams.contains(index))
                hr = endPictures(index, false);
            const HRESULT ended = endSegment(index);
            hr = SUCCEEDED(hr) ? ended : hr;
            audioWrite = false;
        }
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            if (m_written == 0)
                m_reader->setCurrentPosition(m_item->getStartingPoint(), false);
            qDebug() << "Current type changed for stream" << index;
        }
        sample.Reset();
        processEvents();
        // A failed audio write counts only when it is the last step of the loop.
        if (FAILED(hr) && !audioWrite)
            break;
    }
    return finishMovie(hr, stopwatch);
}

HRESULT WinOffscreenRenderer::writeMediaFoundationSample(IMFSample* sample, DWORD index, double time,
                                                         const ExportRange& range, bool* audioWrite)
{
    LONGLONG duration = 0;
    sample->GetSampleDuration(&duration);
    HRESULT hr = S_OK;
    if (m_videoStreams.contains(index)) {
        const ExportRange::Cut cut = range.video(time);
        if (cut == ExportRange::Cut::Drop)
            return hr;
        if (cut == ExportRange::Cut::End) {
            hr = endPictures(index, true);
            const HRESULT ended = endSegment(index);
            return SUCCEEDED(hr) ? ended : hr;
        }
        // A picture whose slot of the movie is taken is not graded at all.
        if (m_grid.taken(slotFor(time)))
            return hr;
        return processVideoSampleMediaFoundation(sample, index, time);
    }
    if (!m_audioStreams.contains(index)) {
        // Streams that are neither picture nor sound only keep their running time.
        if (time >= range.start())
            m_sampleTimes[index] += duration;
        return hr;
    }
    switch (range.audio(time, duration)) {
    case ExportRange::Cut::Drop:
        return hr;
    case ExportRange::Cut::End:
        hr = endSegment(index);
        break;
    case ExportRange::Cut::Keep:
        hr = sendAudioSampleToSinkWriter(sample, index);
        *audioWrite = true;
        break;
    case ExportRange::Cut::SilentTail: {
        // The part of a packet after the starting point, as silence at time 0.
        const LONGLONG part = range.tail(time, duration);
        DWORD length = 0;
        sample->GetTotalLength(&length);
        const DWORD block = DWORD(qMax(1, m_item->getAsset()->channels * 2));
        DWORD bytes = DWORD(float(length) / float(duration) * float(part));
        bytes -= bytes % block;
        *audioWrite = true;
        return sendSilence(index, part, bytes);
    }
    }
    m_sampleTimes[index] += duration;
    return hr;
}

HRESULT WinOffscreenRenderer::processVideoSampleMediaFoundation(IMFSample* sample, DWORD index, double time)
{
    LONGLONG duration = 0;
    HRESULT hr = sample->GetSampleDuration(&duration);
    if (FAILED(hr)) {
        qDebug() << "Can't retrieve sample duration";
        return hr;
    }
    if (!makeCurrent())
        return -1;
    ComPtr<IMFMediaBuffer> buffer;
    hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        m_context->doneCurrent();
        return hr;
    }
    ComPtr<IMF2DBuffer> buffer2D;
    if (SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(&buffer2D)))) {
        BYTE* scanline = nullptr;
        LONG pitch = 0;
        if (SUCCEEDED(buffer2D->Lock2D(&scanline, &pitch))) {
            const int32_t rowLength = pitch;
            uploadFrame(scanline, &rowLength);
            buffer2D->Unlock2D();
        }
    } else {
        int32_t rowLength = 0;
        ComPtr<IMFMediaType> current;
        if (SUCCEEDED(m_reader->mediaFoundationReader()->GetCurrentMediaType(
                MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current)))
            rowLength = int32_t(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0));
        BYTE* bytes = nullptr;
        if (SUCCEEDED(buffer->Lock(&bytes, nullptr, nullptr))) {
            uploadFrame(bytes, &rowLength);
            buffer->Unlock();
        }
    }
    return renderAndSendFrame(index, time, duration);
}

HRESULT WinOffscreenRenderer::renderAndSendFrame(DWORD index, double time, LONGLONG duration)
{
    const int slot = slotFor(time);
    // The slots this picture skips show the one before it (still in the frame buffer).
    HRESULT hr = repeatLastPicture(index, slot);
    colorConvertToRGB();
    gradeFrame();
    colorConvertToYUY2();
    readYUY2Frame(m_frameBuffer.data());
    doneCurrent();
    if (SUCCEEDED(hr))
        hr = sendPicture(index, slot);
    if (FAILED(hr))
        qDebug() << "Something wen't wrong when trying to render frame to disk";
    m_pictureEnd = qMax(m_pictureEnd, time + double(duration > 0 ? duration : m_grid.slotDuration()));
    return hr;
}

int WinOffscreenRenderer::slotFor(double time) const
{
    if (m_written == 0)
        return m_grid.next();
    // A short last frame can fall nearest the slot after the clip's count: the movie keeps to
    // the count, so it takes the last slot when that is free.
    return qMin(m_grid.slotOf(time), qMax(m_item->frameCount() - 1, 0));
}

HRESULT WinOffscreenRenderer::sendPicture(DWORD index, int slot)
{
    m_sampleTimes[index] = m_grid.timeOf(slot);
    const HRESULT hr = sendFrameToSinkWriter(index, m_grid.slotDuration());
    if (SUCCEEDED(hr)) {
        m_grid.fill(slot);
        report(++m_written);
    }
    return hr;
}

HRESULT WinOffscreenRenderer::repeatLastPicture(DWORD index, int until)
{
    HRESULT hr = S_OK;
    while (m_written > 0 && m_grid.next() < until && SUCCEEDED(hr))
        hr = sendPicture(index, m_grid.next());
    return hr;
}

HRESULT WinOffscreenRenderer::endPictures(DWORD index, bool rangeEnd)
{
    // Up to the range's end, or to where the last picture ends; never past the clip's count.
    const int count = m_item->frameCount();
    return repeatLastPicture(index, rangeEnd ? count : qMin(m_grid.slotsUntil(m_pictureEnd), count));
}

HRESULT WinOffscreenRenderer::sendFrameToSinkWriter(DWORD index, LONGLONG duration)
{
    const LONG row = LONG(m_settings->width / 2) * 4;
    const DWORD size = DWORD(row) * DWORD(m_settings->height);
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMFSample> sample;
    BYTE* data = nullptr;
    const char* failure = "Can't create buffer";
    HRESULT hr = MFCreateMemoryBuffer(size, &buffer);
    if (SUCCEEDED(hr) && FAILED(hr = buffer->Lock(&data, nullptr, nullptr)))
        failure = "Can't lock buffer";
    if (SUCCEEDED(hr)) {
        hr = MFCopyImage(data, row, m_frameBuffer.data(), row, DWORD(row), DWORD(m_settings->height));
        buffer->Unlock();
        failure = "Can't copy data into buffer";
    }
    if (SUCCEEDED(hr) && FAILED(hr = buffer->SetCurrentLength(size)))
        failure = "Can't set current lenght";
    if (SUCCEEDED(hr) && FAILED(hr = MFCreateSample(&sample)))
        failure = "Can't create media sample";
    if (SUCCEEDED(hr) && FAILED(hr = sample->AddBuffer(buffer)))
        failure = "Can't add buffer";
    if (SUCCEEDED(hr) && FAILED(hr = sample->SetSampleTime(m_sampleTimes.value(index))))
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

HRESULT WinOffscreenRenderer::sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index)
{
    HRESULT hr = sample->SetSampleTime(m_sampleTimes.value(index));
    return SUCCEEDED(hr) ? m_sinkWriter->WriteSample(index, sample) : hr;
}

bool WinOffscreenRenderer::finishMovie(HRESULT result, Stopwatch& stopwatch)
{
    if (FAILED(result)) {
        logResult("Fail rendering video file. Error:", result);
        m_errorText = "Rendering the movie failed: " + systemErrorText(result);
        report(RenderStatus::Queued);
        return false;
    }
    if (endedEarly(m_written)) {
        // A movie shorter than its clip is not kept: it would pass for the whole clip.
        std::vector<uint8_t>().swap(m_frameBuffer);
        discardOutput();
        return false;
    }
    if (!isRunning()) {
        // A cancelled movie is deleted: finalising it first would only keep the window waiting.
        std::vector<uint8_t>().swap(m_frameBuffer);
        discardOutput();
        report(RenderStatus::Queued);
        return true;
    }
    processEvents();
    std::vector<uint8_t>().swap(m_frameBuffer);
    report(RenderStatus::Finalizing);
    processEvents();
    const HRESULT hr = m_sinkWriter->Finalize();
    if (FAILED(hr)) {
        logResult("Fail finalizing video file. Error:", hr);
        m_errorText = "Finalizing the movie failed: " + systemErrorText(hr);
        report(RenderStatus::Queued);
        return false;
    }
    m_sinkWriter.Reset();
    qDebug() << "Rendering finished:"
             << "\t" << m_written << "frames rendered"
             << "\t in" << stopwatch.elapsedMilliseconds() << "ms";
    if (!isRunning()) {
        if (!QFile::remove(movieFilePath()))
            qDebug() << "Can't delete the canceled files..." << outputFilePath();
        report(RenderStatus::Queued);
        return true;
    }
    report(RenderStatus::Done);
    processEvents();
    return true;
}

void WinOffscreenRenderer::discardOutput()
{
    if (m_movieCreated) {
        // The sink writer holds the file open until it goes.
        m_sinkWriter.Reset();
        if (QFile::remove(movieFilePath()))
            qDebug() << "Removed the unfinished movie" << movieFilePath();
        m_movieCreated = false;
    }
    for (const QString& file : qAsConst(m_writtenFiles))
        QFile::remove(file);
    m_writtenFiles.clear();
    // Only a folder this export made goes, and only when nothing else is in it.
    if (m_folderCreated && QDir().rmdir(naming().imageSequenceFolder()))
        qDebug() << "Removed the unfinished sequence" << naming().imageSequenceFolder();
    m_folderCreated = false;
}

bool WinOffscreenRenderer::endedEarly(int written)
{
    const int expected = m_item->frameCount();
    if (!isRunning() || written >= expected)
        return false;
    // A count worked out from a duration can be a frame or two over what the picture holds; a
    // range that stops before the clip's end has its frames.
    const bool toTheEnd = m_item->getEndingPoint() >= m_item->getAsset()->frames;
    if (toTheEnd && expected - written <= int(m_reader->frameCountError())) {
        qInfo().noquote() << QString("The source's picture ended %1 frames before its estimated %2: %3 "
                                     "frames were written.")
                                 .arg(expected - written)
                                 .arg(expected)
                                 .arg(written);
        return false;
    }
    m_errorText = QString("The source ended early: %1 of %2 frames were written.").arg(written).arg(expected);
    qWarning().noquote() << m_errorText;
    return true;
}

bool WinOffscreenRenderer::runImageMode()
{
    m_folderCreated = !QFileInfo::exists(naming().imageSequenceFolder());
    if (!createImageSequenceFolder()) {
        m_folderCreated = false;
        critical("Can't create the folder chosen. <br /> Canceling rendering now");
        return false;
    }
    const QString pattern = imageFilePattern();
    if (!m_reader->setCurrentPosition(m_item->getStartingPoint(), true)) {
        critical("Can't set current frame position on renderer. <br /> Canceling rendering now");
        return false;
    }
    report(0);
    processEvents();
    if (isRunning()) {
        m_currentFrame = m_reader->getNextFrame(false);
        logNewFile();
    }
    int count = 0;
    bool failed = false;
    // Files are encoded on the pool while the next frames are graded.
    TiffWriterPool writers;
    while (m_currentFrame && isRunning() && !writers.hasFailed()) {
        if (!makeCurrent()) {
            m_errorText = "Can't make the OpenGL context current.";
            failed = true;
            break;
        }
        QImage image = writers.picture(m_settings->width, m_settings->height, QImage::Format_RGBA8888);
        uploadFrame(nullptr, nullptr);
        colorConvertToRGB();
        gradeFrame();
        // The next frame decodes while the grade is drawn.
        flushFrame();
        Frame* next = isRunning() ? m_reader->getNextFrame(false) : nullptr;
        readRGBAFrame(image.bits());
        doneCurrent();
        const QString file = ExportNaming::imageFileName(pattern, m_currentFrame->frameNumber);
        writers.write(std::move(image), file);
        m_writtenFiles << file;
        report(++count);
        processEvents();
        if (!isRunning()) {
            delete next;
            break;
        }
        delete m_currentFrame;
        m_currentFrame = next;
    }
    // A sequence with a missing frame is not a finished sequence.
    if (!writers.finish()) {
        m_errorText = QString("Can't write the image file %1: %2")
                          .arg(QFileInfo(writers.failedFile()).fileName(), writers.failure());
        failed = true;
    }
    delete m_currentFrame;
    m_currentFrame = nullptr;
    if (failed)
        return false;
    if (endedEarly(count)) {
        // As for a movie: a short sequence is not kept.
        discardOutput();
        return false;
    }
    if (isRunning()) {
        report(RenderStatus::Done);
        processEvents();
    }
    return true;
}

HRESULT WinOffscreenRenderer::createOutputMediaType(IMFMediaType* type)
{
    GUID major = GUID_NULL;
    const HRESULT hr = type->GetGUID(MF_MT_MAJOR_TYPE, &major);
    if (SUCCEEDED(hr) && major == MFMediaType_Audio)
        return createAudioOutputType(type);
    if (SUCCEEDED(hr) && major == MFMediaType_Video)
        return createVideoOutputType(type);
    return hr;
}

HRESULT WinOffscreenRenderer::mapStreamsLibAV()
{
    m_streamCount = 0;
    // The reader has read the file's streams already; the file is opened again only without it.
    const LibAVSourceFile::Streams streams =
        LibAVSourceFile::streams(m_reader->videoFormatContext(), m_item->getAsset()->path);
    if (FAILED(streams.result)) {
        m_errorText = streams.error;
        return streams.result;
    }
    if (!streams.video)
        return -1;
    const HRESULT hr = mapLibAVVideoStream();
    ++m_streamCount;
    if (FAILED(hr))
        return hr == MF_E_INVALIDMEDIATYPE ? hr : -1;
    return streams.audio ? mapLibAVAudioStream() : S_OK;
}

HRESULT WinOffscreenRenderer::mapLibAVVideoStream()
{
    ComPtr<IMFMediaType> output;
    ComPtr<IMFMediaType> input;
    ComPtr<IMFAttributes> attributes;
    DWORD index = 0;
    HRESULT hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = createOutputMediaType(output);
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->AddStream(output, &index);
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&attributes, 3);
    if (SUCCEEDED(hr)) {
        setVideoInputTypeAndEncoderAttributes(input, attributes);
        hr = m_sinkWriter->SetInputMediaType(index, input, attributes);
    }
    if (SUCCEEDED(hr))
        m_videoStreams.insert(index);
    return hr;
}

HRESULT WinOffscreenRenderer::mapLibAVAudioStream()
{
    const UINT32 sampleRate = UINT32(m_item->getAsset()->sampleRate);
    ComPtr<IMFMediaType> output;
    ComPtr<IMFMediaType> input;
    DWORD index = 0;
    HRESULT hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = createOutputMediaType(output);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(output)
                 .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)
                 .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)
                 .result();
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->AddStream(output, &index);
    // The decoded sound is converted to 16-bit stereo PCM.
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    if (SUCCEEDED(hr))
        hr = MfAttributeList(input)
                 .guid(MF_MT_MAJOR_TYPE, MFMediaType_Audio)
                 .guid(MF_MT_SUBTYPE, s_pcmSubtype)
                 .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1)
                 .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000)
                 .uint32(MF_MT_AUDIO_NUM_CHANNELS, 2)
                 .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, sampleRate)
                 .uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)
                 .uint32(MF_MT_AUDIO_PREFER_WAVEFORMATEX, 1)
                 .uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1)
                 .result();
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->SetInputMediaType(index, input, nullptr);
    if (hr == MF_E_INVALIDMEDIATYPE)
        qDebug() << "MF_E_INVALIDMEDIATYPE";
    else if (hr == MF_E_INVALIDSTREAMNUMBER)
        qDebug() << "MF_E_INVALIDSTREAMNUMBER";
    else if (hr == MF_E_TOPO_CODEC_NOT_FOUND)
        qDebug() << "MF_E_TOPO_CODEC_NOT_FOUND";
    if (FAILED(hr))
        return -1;
    ++m_streamCount;
    m_audioStreams.insert(index);
    return S_OK;
}

bool WinOffscreenRenderer::libAVVideoActive(const LibAVExport& av) const
{
    return m_videoStreams.contains(av.videoIndex);
}

bool WinOffscreenRenderer::libAVAudioActive(const LibAVExport& av) const
{
    return av.audioSource && m_audioStreams.contains(av.audioIndex);
}

void WinOffscreenRenderer::failDecoding(const char* text)
{
    qWarning().noquote() << text;
    m_errorText = QString::fromLatin1(text);
}

bool WinOffscreenRenderer::openLibAVDecoders(LibAVExport& av)
{
    const AssetMetadata* asset = m_item->getAsset();
    const int opened = LibAVSourceFile::open(asset->path, &av.format);
    if (opened < 0) {
        m_errorText = LibAVSourceFile::openErrorText(asset->path, opened);
        return false;
    }
    // The streams the reader and the metadata took: the first picture and the first sound.
    av.videoStream = LocalMediaInput::firstStream(av.format, AVMEDIA_TYPE_VIDEO);
    if (av.videoStream < 0) {
        m_errorText = "The file has no video stream.";
        return false;
    }
    const int audioStream = LocalMediaInput::firstStream(av.format, AVMEDIA_TYPE_AUDIO);
    if (audioStream >= 0 && av.audioIndex != DWORD(-1))
        av.audioStream = audioStream;
    for (unsigned i = 0; i < av.format->nb_streams; ++i) {
        if (int(i) != av.videoStream && int(i) != av.audioStream)
            logLeftOut(i);
    }
    av.videoSource = av.format->streams[av.videoStream];
    av.videoCodec = StreamDecoder::open(av.videoSource, true, "No codec found for this particular file.",
                                        "Codec not found.", "Could not open codec.");
    if (!av.videoCodec || av.videoCodec->pix_fmt == AV_PIX_FMT_NONE) {
        if (av.videoCodec)
            qWarning() << "Could not open codec.";
        m_errorText = "Could not open the video decoder.";
        return false;
    }
    av.packet = av_packet_alloc();
    av.picture = av_frame_alloc();
    // The scaler's vector code writes past the end of the rows it fills: the buffer is padded.
    av.yuyv.resize(size_t(asset->width) * 2 * size_t(asset->height) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!av.packet || !av.picture) {
        qWarning() << "Could not get a scaler context";
        m_errorText = "Could not get a scaler context.";
        return false;
    }
    av.audioSource = av.audioStream >= 0 ? av.format->streams[av.audioStream] : nullptr;
    if (!av.audioSource)
        return true;
    av.audioCodec =
        StreamDecoder::open(av.audioSource, false, "No audio codec found for this particular file.",
                            "Audio codec not found.", "Could not open audio codec.");
    if (!av.audioCodec) {
        m_errorText = "Could not open the audio decoder.";
        return false;
    }
    av.audioFrame = av_frame_alloc();
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout sourceLayout;
    av_channel_layout_default(&sourceLayout, av.audioCodec->ch_layout.nb_channels);
    if (swr_alloc_set_opts2(&av.resampler, &stereo, AV_SAMPLE_FMT_S16, av.audioCodec->sample_rate,
                            &sourceLayout, av.audioCodec->sample_fmt, av.audioCodec->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(av.resampler) < 0)
        qDebug() << "Audio resampler not initialized.";
    av_channel_layout_uninit(&sourceLayout);
    av.audio.resize(size_t(qMax(av.audioCodec->sample_rate, 1)) * 4);
    if (!av.audioFrame || !av.resampler) {
        m_errorText = "Could not set up the audio conversion.";
        return false;
    }
    return true;
}

bool WinOffscreenRenderer::runVideoModeLibAV()
{
    LibAVExport av(*m_item);
    if (!m_videoStreams.isEmpty())
        av.videoIndex = *m_videoStreams.begin();
    if (!m_audioStreams.isEmpty())
        av.audioIndex = *m_audioStreams.begin();
    if (!prepareMovieLoop(av.range) || !openLibAVDecoders(av))
        return false;

    const HRESULT hr = m_sinkWriter->BeginWriting();
    if (FAILED(hr)) {
        logResult("Fail opening output file. Error:", hr);
        m_errorText = "Can't begin writing the movie file: " + systemErrorText(hr);
        return false;
    }
    logNewFile();
    report(0);
    processEvents();
    Stopwatch stopwatch;
    stopwatch.start();

    av.origin = double(m_reader->timeOffset());
    int readFailures = 0;
    while (m_streamCount > 0 && isRunning() && m_endedStreams.size() < m_streamCount && !av.aborted) {
        const int read = av_read_frame(av.format, av.packet);
        bool decoded = true;
        if (read == AVERROR_EOF) {
            endLibAVFile(av);
        } else if (read < 0) {
            av_packet_unref(av.packet);
            // A read error that does not go away ends the export instead of reading for ever.
            if (++readFailures > ReadRetries) {
                qWarning() << "Reading the source keeps failing:" << LocalMediaInput::errorText(read);
                av.last = E_FAIL;
                break;
            }
            continue;
        } else {
            readFailures = 0;
            decoded = decodeLibAVPacket(av);
        }
        av_packet_unref(av.packet);
        processEvents();
        if (!decoded)
            return false;
    }
    if (av.aborted)
        return false;
    if (av.damagedPictures > 0 || av.damagedSounds > 0)
        qWarning().noquote() << QString("Damaged packets in the source were concealed: %1 of the picture, %2 "
                                        "of the sound.")
                                    .arg(av.damagedPictures)
                                    .arg(av.damagedSounds);
    return finishMovie(av.last, stopwatch);
}

bool WinOffscreenRenderer::decodeLibAVPacket(LibAVExport& av)
{
    if (av.packet->stream_index == av.videoStream && libAVVideoActive(av)) {
        // The picture lasts as long as its packets, even those without a picture of their own (an
        // AVI's empty chunk repeats the picture before it) or whose picture could not be decoded.
        const int64_t stamp = av.packet->pts != AV_NOPTS_VALUE ? av.packet->pts : av.packet->dts;
        if (stamp != AV_NOPTS_VALUE && av.packet->duration > 0)
            m_pictureEnd = qMax(m_pictureEnd, av.time(av.videoSource, stamp + av.packet->duration));
        if (!decodeLibAV(av, true, av.packet)) {
            failDecoding("Decode Error.");
            return false;
        }
    } else if (av.packet->stream_index == av.audioStream && libAVAudioActive(av)) {
        if (!decodeLibAV(av, false, av.packet)) {
            failDecoding("Audio Decode Error.");
            return false;
        }
    }
    return true;
}

void WinOffscreenRenderer::endLibAVFile(LibAVExport& av)
{
    qDebug() << "End Of File";
    if (libAVVideoActive(av) && !decodeLibAV(av, true, nullptr))
        failDecoding("Decode Error.");
    const HRESULT pictures = libAVVideoActive(av) ? endPictures(av.videoIndex, false) : S_OK;
    av.last = endSegment(av.videoIndex);
    if (av.audioSource)
        av.last = endSegment(av.audioIndex);
    // A repeated picture that could not be written fails the movie as any picture does.
    if (FAILED(pictures))
        av.last = pictures;
}

bool WinOffscreenRenderer::decodeLibAV(LibAVExport& av, bool video, const AVPacket* packet)
{
    AVCodecContext* codec = video ? av.videoCodec : av.audioCodec;
    AVFrame* frame = video ? av.picture : av.audioFrame;
    const int sent = avcodec_send_packet(codec, packet);
    if (StreamDecoder::isDamage(sent)) {
        ++(video ? av.damagedPictures : av.damagedSounds);
        return true;
    }
    if (sent < 0 && sent != AVERROR_EOF)
        return false;
    int result = 0;
    for (;;) {
        result = avcodec_receive_frame(codec, frame);
        // The decoder conceals what it can of a damaged packet and goes on with the next; only a
        // stream that then ends before its frames fails the export.
        if (StreamDecoder::isDamage(result)) {
            ++(video ? av.damagedPictures : av.damagedSounds);
            continue;
        }
        if (result < 0)
            break;
        if (video && libAVVideoActive(av))
            writeLibAVPicture(av, frame);
        else if (!video && libAVAudioActive(av))
            writeLibAVSound(av, frame);
        av_frame_unref(frame);
        if (av.aborted)
            return true;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

void WinOffscreenRenderer::writeLibAVPicture(LibAVExport& av, AVFrame* picture)
{
    const AssetMetadata* asset = m_item->getAsset();
    const int64_t stamp =
        picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
    // A picture without a time follows the one before it.
    const double t = stamp != AV_NOPTS_VALUE ? av.time(av.videoSource, stamp) : m_pictureEnd;
    LONGLONG d = LONGLONG(float(av_q2d(av.videoSource->time_base)) * picture->pkt_duration * 10000000.0f);
    if (d <= 0)
        d = av.range.frameDuration();
    const ExportRange::Cut cut = av.range.video(t);
    if (cut == ExportRange::Cut::End) {
        av.last = endPictures(av.videoIndex, true);
        endSegment(av.videoIndex);
    }
    // A picture whose slot of the movie is taken is neither converted nor graded.
    if (cut != ExportRange::Cut::Keep || m_grid.taken(slotFor(t)))
        return;
    uint8_t* planes[4] = {av.yuyv.data(), nullptr, nullptr, nullptr};
    int strides[4] = {asset->width * 2, 0, 0, 0};
    if (!av.scaler.convert(picture, AV_PIX_FMT_YUYV422, asset->width, asset->height, planes, strides)) {
        qWarning() << "Could not get a scaler context";
        m_errorText = "Could not convert the picture.";
        av.aborted = true;
        return;
    }
    if (!makeCurrent()) {
        m_errorText = "Can't make the OpenGL context current.";
        av.aborted = true;
        return;
    }
    // Uploaded straight from the converted picture: frameBuffer only takes the read-back.
    const int32_t rowLength = strides[0];
    uploadFrame(av.yuyv.data(), &rowLength);
    av.last = renderAndSendFrame(av.videoIndex, t, d);
}

void WinOffscreenRenderer::writeLibAVSound(LibAVExport& av, AVFrame* frame)
{
    const int64_t stamp =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    const double t = av.time(av.audioSource, stamp);
    const int sampleRate = qMax(frame->sample_rate, 1);
    const LONGLONG d = LONGLONG(double(frame->nb_samples) * HundredNsPerSecond / sampleRate);
    switch (av.range.audio(t, d)) {
    case ExportRange::Cut::Drop:
        break;
    case ExportRange::Cut::End:
        endSegment(av.audioIndex);
        break;
    case ExportRange::Cut::Keep: {
        uint8_t* out[1] = {av.audio.data()};
        const int capacity = int(av.audio.size() / 4);
        const int samples = swr_convert(av.resampler, out, qMin(capacity, frame->nb_samples),
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (samples < 0) {
            qWarning() << "Could convert the audio buffer" << LocalMediaInput::errorText(samples);
        } else if (samples > 0) {
            const HRESULT hr = sendAudioBuffer(av.audioIndex, av.audio.data(), DWORD(samples) * 4, d);
            if (FAILED(hr))
                qDebug() << "Something wen't wrong when trying to render frame to disk";
            else
                m_sampleTimes[av.audioIndex] += d;
            av.last = hr;
        }
        break;
    }
    case ExportRange::Cut::SilentTail: {
        // The part of the frame after the starting point, as stereo silence at time 0.
        const LONGLONG part = av.range.tail(t, d);
        const DWORD frames = DWORD(double(part) * sampleRate / HundredNsPerSecond);
        av.last = sendSilence(av.audioIndex, part, frames * 4);
        break;
    }
    }
}

} // namespace Velora
