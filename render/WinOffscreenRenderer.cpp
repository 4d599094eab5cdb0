#include "render/WinOffscreenRenderer.h"

#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "records/Stopwatch.h"
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "platform/SystemErrorText.h"
#include "libav/LocalMediaInput.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MFSinkWriter.h"
#include "libav/PictureConverter.h"
#include "libav/StreamDecoder.h"
#include "render/t_EncoderSettings.h"
#include "render/t_OutputSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QOpenGLDebugMessage>

#include <cmath>
#include <cstdio>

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

void processEvents()
{
    QCoreApplication::processEvents();
}

// The decoders, converters and buffers of the FFmpeg-decoded movie loop, released when it ends.
struct LibAVExport
{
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

    AVFormatContext* format = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* audioFrame = nullptr;
    PictureConverter scaler;
    SwrContext* resampler = nullptr;
    std::vector<uint8_t> yuyv;
    std::vector<uint8_t> audio;
};

// The time of a frame number in 100-ns units, as the FFmpeg loop counts it.
double libAVFrameTime(uint32_t frame, double rate)
{
    const double x = frame / rate * HundredNsPerSecond;
    const double tenths = x * 10.0;
    const double r = x - std::floor(x) >= 0.5 ? std::ceil(tenths) : std::floor(tenths);
    return std::floor(r / 10.0);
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

WinOffscreenRenderer::WinOffscreenRenderer(std::atomic<bool>* running, QOffscreenSurface* surface)
    : OffscreenRenderer(surface), m_running(running)
{
}

WinOffscreenRenderer::~WinOffscreenRenderer()
{
    delete m_reader;
    SafeRelease(&m_sinkWriter);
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
        qCritical() << "Can't initialize openGL for on disk rendering.";
        return false;
    }
    m_reader = new WinSourceReader(false);
    if (!m_reader->initializeFromSequenceItem(const_cast<SequenceItem*>(m_item))) {
        qCritical() << "Can't initialize source reader for on disk rendering.";
        return false;
    }
    m_api = m_reader->getApi();
    qDebug() << "API used:" << m_api;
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
        return false;
    }
    const std::wstring url = path.toStdWString();
    IMFAttributes* attributes = nullptr;
    HRESULT hr = MFCreateAttributes(&attributes, 1);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    if (SUCCEEDED(hr))
        hr = MFCreateSinkWriterFromURL(url.c_str(), nullptr, attributes, &m_sinkWriter);
    SafeRelease(&attributes);
    if (FAILED(hr)) {
        qCritical()
            << "Can't create nor allocate the desired file...\nPlease close, if any, all applications using "
               "the desired destination.\nAborting current rendering job.";
        return false;
    }
    hr = m_api == 1 ? mapStreamsMediaFoundation() : m_api == 2 ? mapStreamsLibAV() : HRESULT(-1);
    if (FAILED(hr)) {
        const QString text = systemErrorText(hr);
        if (!text.isEmpty())
            qCritical().noquote()
                << "Failed to map input and/or output streams.<br />Try different settings (ie. "
                   "resolution, etc.).<br />Error:"
                << text;
        return false;
    }
    return true;
}

HRESULT WinOffscreenRenderer::mapStreamsMediaFoundation()
{
    IMFSourceReader* source = m_reader->mediaFoundationReader();
    if (!source)
        return E_POINTER;
    for (DWORD i = 0;; ++i) {
        BOOL selected = FALSE;
        if (FAILED(source->GetStreamSelection(i, &selected)))
            return S_OK;
        ++m_streamCount;
        IMFMediaType* type = nullptr;
        HRESULT hr = source->GetNativeMediaType(i, 0, &type);
        GUID major = GUID_NULL;
        if (SUCCEEDED(hr))
            hr = type->GetGUID(MF_MT_MAJOR_TYPE, &major);
        if (SUCCEEDED(hr))
            hr = source->SetStreamSelection(i, TRUE);
        if (SUCCEEDED(hr) && major == MFMediaType_Audio)
            hr = createAudioOutputType(type);
        else if (SUCCEEDED(hr) && major == MFMediaType_Video)
            hr = createVideoOutputType(type);
        DWORD sinkIndex = 0;
        if (SUCCEEDED(hr))
            hr = m_sinkWriter->AddStream(type, &sinkIndex);
        if (SUCCEEDED(hr) && sinkIndex != i)
            hr = E_UNEXPECTED;
        if (SUCCEEDED(hr) && (major == MFMediaType_Audio || major == MFMediaType_Video)) {
            hr = setInputMediaType(i, major);
            if (SUCCEEDED(hr))
                (major == MFMediaType_Audio ? m_audioStreams : m_videoStreams).insert(i);
        }
        SafeRelease(&type);
        if (FAILED(hr))
            return hr;
    }
}

HRESULT WinOffscreenRenderer::createAudioOutputType(IMFMediaType* type)
{
    const AssetMetadata* asset = m_item->getAsset();
    const UINT32 nativeChannels = MFGetAttributeUINT32(type, MF_MT_AUDIO_NUM_CHANNELS, 0);
    HRESULT hr = type->DeleteAllItems();
    if (FAILED(hr))
        return hr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32(asset->bitsPerSample));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(asset->sampleRate));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(asset->channels));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, nativeChannels < 3 ? 24000 : 72000);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1);
    return hr;
}

HRESULT WinOffscreenRenderer::setVideoFormat(IMFMediaType* type, const GUID& subtype)
{
    const AssetMetadata* asset = m_item->getAsset();
    HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    if (SUCCEEDED(hr))
        hr =
            MFSetAttributeSize(type, MF_MT_FRAME_SIZE, UINT32(m_settings->width), UINT32(m_settings->height));
    if (SUCCEEDED(hr))
        hr = MFSetAttributeRatio(type, MF_MT_FRAME_RATE, asset->fpsNumerator, asset->fpsDenominator);
    if (SUCCEEDED(hr))
        hr = MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    return hr;
}

HRESULT WinOffscreenRenderer::createVideoOutputType(IMFMediaType* type)
{
    if (!type)
        return E_POINTER;
    HRESULT hr = type->DeleteAllItems();
    if (SUCCEEDED(hr))
        hr = setVideoFormat(type, MFVideoFormat_H264);
    if (SUCCEEDED(hr)) {
        // An unknown bit rate (-1) goes on as its 32-bit pattern.
        const int64_t bitrate = m_item->getAsset()->bitrate;
        hr = type->SetUINT32(MF_MT_AVG_BITRATE, bitrate > MaximumBitrate ? MaximumBitrate : UINT32(bitrate));
    }
    if (SUCCEEDED(hr))
        hr =
            type->SetUINT32(MF_MT_MPEG2_LEVEL, UINT32(m_settings->encoder ? m_settings->encoder->level : 51));
    return hr;
}

HRESULT WinOffscreenRenderer::setInputMediaType(DWORD index, const GUID& majorType)
{
    IMFSourceReader* source = m_reader->mediaFoundationReader();
    const bool video = majorType == MFMediaType_Video;
    if (!video && majorType != MFMediaType_Audio)
        return E_UNEXPECTED;
    IMFMediaType* wanted = nullptr;
    HRESULT hr = MFCreateMediaType(&wanted);
    if (SUCCEEDED(hr))
        hr = wanted->SetGUID(MF_MT_MAJOR_TYPE, majorType);
    if (SUCCEEDED(hr))
        hr = wanted->SetGUID(MF_MT_SUBTYPE, video ? s_yuy2Subtype : s_pcmSubtype);
    if (SUCCEEDED(hr) && FAILED(source->SetCurrentMediaType(index, nullptr, wanted)))
        hr = MF_E_INVALIDMEDIATYPE;
    SafeRelease(&wanted);
    IMFMediaType* input = nullptr;
    if (SUCCEEDED(hr))
        hr = source->GetCurrentMediaType(index, &input);
    IMFAttributes* encoderAttributes = nullptr;
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&encoderAttributes, 3);
    if (SUCCEEDED(hr) && video) {
        input->DeleteAllItems();
        setVideoInputTypeAndEncoderAttributes(input, encoderAttributes);
    }
    if (SUCCEEDED(hr) && FAILED(m_sinkWriter->SetInputMediaType(index, input, encoderAttributes)))
        hr = MF_E_INVALIDMEDIATYPE;
    SafeRelease(&input);
    SafeRelease(&encoderAttributes);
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
    const UINT32 quality = UINT32(m_settings->encoder ? m_settings->encoder->quality : 100);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(CODECAPI_AVEncCommonQuality, quality);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(CODECAPI_AVEncCommonQualityVsSpeed, quality);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality);
    if (FAILED(hr)) {
        type->DeleteAllItems();
        attributes->DeleteAllItems();
    }
}

bool WinOffscreenRenderer::runVideoMode()
{
    if (m_api == 1)
        return runVideoModeMediaFoundation();
    if (m_api == 2)
        return runVideoModeLibAV();
    return false;
}

bool WinOffscreenRenderer::prepareMovieLoop()
{
    const size_t frameBufferSize = size_t(m_settings->width / 2) * 4 * size_t(qMax(m_settings->height, 0));
    for (DWORD index : m_videoStreams + m_audioStreams)
        m_sampleTimes[index] = 0;
    try {
        m_frameBuffer.assign(frameBufferSize, 0);
    } catch (const std::bad_alloc&) {
        qDebug() << "Can't allocate frame buffer in rendering loop";
        return false;
    }
    if (!m_reader->setCurrentPosition(m_item->getStartingPoint(), false)) {
        qCritical() << "Can't set current frame position on renderer. <br /> Canceling rendering now";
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
    IMFMediaBuffer* buffer = nullptr;
    IMFSample* sample = nullptr;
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
    SafeRelease(&sample);
    SafeRelease(&buffer);
    return hr;
}

HRESULT WinOffscreenRenderer::sendSilence(DWORD index, LONGLONG duration, DWORD bytes)
{
    const HRESULT hr = sendAudioBuffer(index, nullptr, bytes, duration);
    if (SUCCEEDED(hr))
        m_sampleTimes[index] = duration;
    return hr;
}

bool WinOffscreenRenderer::runVideoModeMediaFoundation()
{
    const AssetMetadata* asset = m_item->getAsset();
    const double rate = double(asset->fpsNumerator) / asset->fpsDenominator;
    const double start = m_item->getStartingPoint() / rate * HundredNsPerSecond;
    const double end = m_item->getEndingPoint() / rate * HundredNsPerSecond;
    if (!prepareMovieLoop())
        return false;
    emit progressUpdated(&m_item->getUuid(), 0);
    processEvents();
    Stopwatch stopwatch;
    stopwatch.start();
    HRESULT hr = m_sinkWriter->BeginWriting();
    if (FAILED(hr)) {
        qDebug() << "Fail begin writing";
        return false;
    }
    logNewFile();

    IMFSourceReader* source = m_reader->mediaFoundationReader();
    int written = 0;
    // Streams are counted once, whether cut at the ending point or ended by the source.
    QSet<DWORD> ended;
    const bool cutVideo = m_item->getEndingPoint() != asset->frames;
    // Video time stamps are rounded to 100 ns: a frame belongs to the range by its nearest frame time.
    const double halfFrame = HundredNsPerSecond / rate / 2.0;
    while (m_streamCount > 0 && isRunning() && ended.size() < m_streamCount) {
        DWORD index = 0;
        DWORD flags = 0;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        hr = source->ReadSample(MF_SOURCE_READER_ANY_STREAM, 0, &index, &flags, &time, &sample);
        if (FAILED(hr))
            break;
        bool audioWrite = false;
        if (sample) {
            LONGLONG duration = 0;
            sample->GetSampleDuration(&duration);
            const double t = double(time);
            const bool video = m_videoStreams.contains(index);
            const bool audio = m_audioStreams.contains(index);
            if (video && t >= start - halfFrame) {
                if (cutVideo && t >= end - halfFrame) {
                    hr = m_sinkWriter->NotifyEndOfSegment(index);
                    m_videoStreams.remove(index);
                    ended.insert(index);
                } else {
                    hr = processVideoSampleMediaFoundation(sample, index);
                    if (SUCCEEDED(hr))
                        emit progressUpdated(&m_item->getUuid(), ++written);
                }
                m_sampleTimes[index] += duration;
            } else if (audio && t >= start) {
                if (t + duration > end) {
                    hr = m_sinkWriter->NotifyEndOfSegment(index);
                    m_audioStreams.remove(index);
                    ended.insert(index);
                } else {
                    hr = sendAudioSampleToSinkWriter(sample, index);
                    audioWrite = true;
                }
                m_sampleTimes[index] += duration;
            } else if (audio && t + duration > start && duration > 0) {
                // The part of a packet after the starting point, as silence at time 0.
                const LONGLONG part = LONGLONG(int32_t(t + duration - start));
                DWORD length = 0;
                sample->GetTotalLength(&length);
                const DWORD block = DWORD(qMax(1, asset->channels * 2));
                DWORD bytes = DWORD(float(length) / float(duration) * float(part));
                bytes -= bytes % block;
                hr = sendSilence(index, part, bytes);
                audioWrite = true;
            } else if (!video && !audio && t >= start) {
                m_sampleTimes[index] += duration;
            }
        }
        if (SUCCEEDED(hr) && !sample && (flags & MF_SOURCE_READERF_STREAMTICK)) {
            qDebug() << "Stream Tick signaled for stream" << index << "@" << time;
            hr = m_sinkWriter->SendStreamTick(index, time);
        }
        if ((SUCCEEDED(hr) || audioWrite) && (flags & MF_SOURCE_READERF_ENDOFSTREAM) &&
            !ended.contains(index)) {
            qDebug() << "Reaching End of stream. Stop receiving sample for stream" << index;
            hr = m_sinkWriter->NotifyEndOfSegment(index);
            audioWrite = false;
            ended.insert(index);
        }
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            if (written == 0)
                m_reader->setCurrentPosition(m_item->getStartingPoint(), false);
            qDebug() << "Current type changed for stream" << index;
        }
        SafeRelease(&sample);
        processEvents();
        // A failed audio write counts only when it is the last step of the loop.
        if (FAILED(hr) && !audioWrite)
            break;
    }
    return finishMovie(hr, written, false, stopwatch);
}

HRESULT WinOffscreenRenderer::processVideoSampleMediaFoundation(IMFSample* sample, DWORD index)
{
    LONGLONG duration = 0;
    HRESULT hr = sample->GetSampleDuration(&duration);
    if (FAILED(hr)) {
        qDebug() << "Can't retrieve sample duration";
        return hr;
    }
    if (!makeCurrent())
        return -1;
    IMFMediaBuffer* buffer = nullptr;
    hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        m_context->doneCurrent();
        return hr;
    }
    IMF2DBuffer* buffer2D = nullptr;
    if (SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(&buffer2D)))) {
        BYTE* scanline = nullptr;
        LONG pitch = 0;
        if (SUCCEEDED(buffer2D->Lock2D(&scanline, &pitch))) {
            const int32_t rowLength = pitch;
            uploadFrame(scanline, &rowLength);
            buffer2D->Unlock2D();
        }
        SafeRelease(&buffer2D);
    } else {
        int32_t rowLength = 0;
        IMFMediaType* current = nullptr;
        if (SUCCEEDED(m_reader->mediaFoundationReader()->GetCurrentMediaType(index, &current))) {
            rowLength = int32_t(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0));
            SafeRelease(&current);
        }
        BYTE* bytes = nullptr;
        if (SUCCEEDED(buffer->Lock(&bytes, nullptr, nullptr))) {
            uploadFrame(bytes, &rowLength);
            buffer->Unlock();
        }
    }
    SafeRelease(&buffer);
    return renderAndSendFrame(index, duration);
}

HRESULT WinOffscreenRenderer::renderAndSendFrame(DWORD index, LONGLONG duration)
{
    colorConvertToRGB();
    gradeFrame();
    colorConvertToYUY2();
    readYUY2Frame(m_frameBuffer.data());
    doneCurrent();
    const HRESULT hr = sendFrameToSinkWriter(index, duration);
    if (FAILED(hr))
        qDebug() << "Something wen't wrong when trying to render frame to disk";
    return hr;
}

HRESULT WinOffscreenRenderer::sendFrameToSinkWriter(DWORD index, LONGLONG duration)
{
    const LONG row = LONG(m_settings->width / 2) * 4;
    const DWORD size = DWORD(row) * DWORD(m_settings->height);
    IMFMediaBuffer* buffer = nullptr;
    IMFSample* sample = nullptr;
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
    SafeRelease(&sample);
    SafeRelease(&buffer);
    return hr;
}

HRESULT WinOffscreenRenderer::sendAudioSampleToSinkWriter(IMFSample* sample, DWORD index)
{
    HRESULT hr = sample->SetSampleTime(m_sampleTimes.value(index));
    return SUCCEEDED(hr) ? m_sinkWriter->WriteSample(index, sample) : hr;
}

bool WinOffscreenRenderer::finishMovie(HRESULT result, int written, bool topUpFirst, Stopwatch& stopwatch)
{
    if (FAILED(result)) {
        logResult("Fail rendering video file. Error:", result);
        emit progressUpdated(&m_item->getUuid(), -1);
        return false;
    }
    if (topUpFirst && written < m_item->frameCount())
        emit progressUpdated(&m_item->getUuid(), m_item->frameCount());
    processEvents();
    std::vector<uint8_t>().swap(m_frameBuffer);
    emit progressUpdated(&m_item->getUuid(), -41);
    processEvents();
    const HRESULT hr = m_sinkWriter->Finalize();
    if (FAILED(hr)) {
        logResult("Fail finalizing video file. Error:", hr);
        emit progressUpdated(&m_item->getUuid(), -1);
        return false;
    }
    SafeRelease(&m_sinkWriter);
    qDebug() << "Rendering finished:"
             << "\t" << written << "frames rendered"
             << "\t in" << stopwatch.elapsedMilliseconds() << "ms";
    if (!isRunning()) {
        if (!QFile::remove(movieFilePath()))
            qDebug() << "Can't delete the canceled files..." << outputFilePath();
        emit progressUpdated(&m_item->getUuid(), -1);
        return true;
    }
    reportFinished(written);
    return true;
}

void WinOffscreenRenderer::reportFinished(int written)
{
    while (written < m_item->frameCount()) {
        emit progressUpdated(&m_item->getUuid(), ++written);
        processEvents();
    }
    emit progressUpdated(&m_item->getUuid(), -42);
    processEvents();
}

bool WinOffscreenRenderer::runImageMode()
{
    if (!createImageSequenceFolder()) {
        qCritical() << "Can't create the folder chosen. <br /> Canceling rendering now";
        return false;
    }
    const QString pattern = imageFilePattern();
    if (!m_reader->setCurrentPosition(m_item->getStartingPoint(), true)) {
        qCritical() << "Can't set current frame position on renderer. <br /> Canceling rendering now";
        return false;
    }
    emit progressUpdated(&m_item->getUuid(), 0);
    processEvents();
    std::vector<uint8_t> pixels;
    if (isRunning()) {
        m_currentFrame = m_reader->getNextFrame(true);
        pixels.resize(size_t(m_settings->width) * size_t(m_settings->height) * 4);
        logNewFile();
    }
    int count = 0;
    bool failed = false;
    while (m_currentFrame && isRunning()) {
        if (!makeCurrent()) {
            failed = true;
            break;
        }
        uploadFrame(nullptr, nullptr);
        colorConvertToRGB();
        gradeFrame();
        readRGBAFrame(pixels.data());
        doneCurrent();
        const QImage image(pixels.data(), m_settings->width, m_settings->height, QImage::Format_RGBA8888);
        const QString file = ExportNaming::imageFileName(pattern, m_currentFrame->frameNumber);
        // A sequence with a missing frame is not a finished sequence.
        if (!image.save(file, "TIFF", 100)) {
            qWarning() << "Can't write the image file" << file;
            failed = true;
            break;
        }
        emit progressUpdated(&m_item->getUuid(), ++count);
        processEvents();
        if (isRunning()) {
            delete m_currentFrame;
            m_currentFrame = m_reader->getNextFrame(true);
        }
    }
    delete m_currentFrame;
    m_currentFrame = nullptr;
    if (failed)
        return false;
    if (isRunning())
        reportFinished(count);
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
    const AssetMetadata* asset = m_item->getAsset();
    // The reader has read the file's streams already; the file is opened again only without it.
    AVFormatContext* format = m_reader->videoFormatContext();
    AVFormatContext* opened = nullptr;
    if (!format) {
        qWarning() << "Could not get a context from the Source Reader.";
        const int result = LocalMediaInput::open(asset->path, &opened);
        if (result < 0) {
            qWarning() << "Could not open the file." << LocalMediaInput::errorText(result);
            return S_OK;
        }
        if (avformat_find_stream_info(opened, nullptr) < 0)
            qWarning() << "Could not find stream information\n";
        format = opened;
    }
    const bool hasVideo = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0;
    const bool hasAudio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    LocalMediaInput::close(&opened);
    if (!hasVideo)
        return -1;

    IMFMediaType* output = nullptr;
    IMFMediaType* input = nullptr;
    IMFAttributes* attributes = nullptr;
    auto releaseTypes = [&] {
        SafeRelease(&output);
        SafeRelease(&input);
        SafeRelease(&attributes);
    };
    DWORD videoIndex = 0;
    HRESULT hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (SUCCEEDED(hr))
        hr = createOutputMediaType(output);
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->AddStream(output, &videoIndex);
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    if (SUCCEEDED(hr))
        hr = MFCreateAttributes(&attributes, 3);
    if (SUCCEEDED(hr)) {
        setVideoInputTypeAndEncoderAttributes(input, attributes);
        hr = m_sinkWriter->SetInputMediaType(videoIndex, input, attributes);
    }
    ++m_streamCount;
    releaseTypes();
    if (FAILED(hr))
        return hr == MF_E_INVALIDMEDIATYPE ? hr : -1;
    m_videoStreams.insert(videoIndex);
    if (!hasAudio)
        return S_OK;

    DWORD audioIndex = 0;
    hr = MFCreateMediaType(&output);
    if (SUCCEEDED(hr))
        hr = output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = createOutputMediaType(output);
    if (SUCCEEDED(hr))
        hr = output->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(asset->sampleRate));
    if (SUCCEEDED(hr))
        hr = output->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->AddStream(output, &audioIndex);
    if (SUCCEEDED(hr))
        hr = MFCreateMediaType(&input);
    const std::pair<const GUID*, UINT32> inputItems[] = {
        {&MF_MT_AUDIO_BLOCK_ALIGNMENT, 1},   {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000},
        {&MF_MT_AUDIO_NUM_CHANNELS, 2},      {&MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(asset->sampleRate)},
        {&MF_MT_AUDIO_BITS_PER_SAMPLE, 16},  {&MF_MT_AUDIO_PREFER_WAVEFORMATEX, 1},
        {&MF_MT_ALL_SAMPLES_INDEPENDENT, 1},
    };
    if (SUCCEEDED(hr))
        hr = input->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = input->SetGUID(MF_MT_SUBTYPE, s_pcmSubtype);
    for (const auto& [key, value] : inputItems) {
        if (SUCCEEDED(hr))
            hr = input->SetUINT32(*key, value);
    }
    if (SUCCEEDED(hr))
        hr = m_sinkWriter->SetInputMediaType(audioIndex, input, nullptr);
    releaseTypes();
    if (hr == MF_E_INVALIDMEDIATYPE)
        qDebug() << "MF_E_INVALIDMEDIATYPE";
    else if (hr == MF_E_INVALIDSTREAMNUMBER)
        qDebug() << "MF_E_INVALIDSTREAMNUMBER";
    else if (hr == MF_E_TOPO_CODEC_NOT_FOUND)
        qDebug() << "MF_E_TOPO_CODEC_NOT_FOUND";
    if (FAILED(hr))
        return -1;
    ++m_streamCount;
    m_audioStreams.insert(audioIndex);
    return S_OK;
}

bool WinOffscreenRenderer::runVideoModeLibAV()
{
    const AssetMetadata* asset = m_item->getAsset();
    const double rate = double(asset->fpsNumerator) / asset->fpsDenominator;
    const double start = libAVFrameTime(m_item->getStartingPoint(), rate);
    const double end = libAVFrameTime(m_item->getEndingPoint(), rate);
    const double halfFrame = HundredNsPerSecond / rate / 2.0;
    const LONGLONG nominalDuration = LONGLONG(HundredNsPerSecond / rate);
    const DWORD videoIndex = m_videoStreams.isEmpty() ? DWORD(-1) : *m_videoStreams.begin();
    const DWORD audioIndex = m_audioStreams.isEmpty() ? DWORD(-1) : *m_audioStreams.begin();
    if (!prepareMovieLoop())
        return false;

    LibAVExport av;
    if (LocalMediaInput::open(asset->path, &av.format) < 0)
        return false;
    if (avformat_find_stream_info(av.format, nullptr) < 0)
        qWarning() << "Could not find stream information\n";
    av.videoStream = av_find_best_stream(av.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (av.videoStream < 0)
        return false;
    const int audioStream = av_find_best_stream(av.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioStream >= 0 && audioIndex != DWORD(-1))
        av.audioStream = audioStream;
    AVStream* videoStream = av.format->streams[av.videoStream];
    av.videoCodec = StreamDecoder::open(videoStream, true, "No codec found for this particular file.",
                                        "Codec not found.", "Could not open codec.");
    if (!av.videoCodec)
        return false;
    if (av.videoCodec->pix_fmt == AV_PIX_FMT_NONE) {
        qWarning() << "Could not open codec.";
        return false;
    }
    av.packet = av_packet_alloc();
    av.picture = av_frame_alloc();
    // The scaler's vector code writes past the end of the rows it fills: the buffer is padded.
    av.yuyv.resize(size_t(asset->width) * 2 * size_t(asset->height) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!av.packet || !av.picture) {
        qWarning() << "Could not get a scaler context";
        return false;
    }
    AVStream* audioStreamInfo = av.audioStream >= 0 ? av.format->streams[av.audioStream] : nullptr;
    if (audioStreamInfo) {
        av.audioCodec =
            StreamDecoder::open(audioStreamInfo, false, "No audio codec found for this particular file.",
                                "Audio codec not found.", "Could not open audio codec.");
        if (!av.audioCodec)
            return false;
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
        if (!av.audioFrame || !av.resampler)
            return false;
    }

    HRESULT hr = m_sinkWriter->BeginWriting();
    if (FAILED(hr)) {
        logResult("Fail opening output file. Error:", hr);
        return false;
    }
    logNewFile();
    emit progressUpdated(&m_item->getUuid(), 0);
    processEvents();
    Stopwatch stopwatch;
    stopwatch.start();

    // Both streams count from the picture's start, as the reader does (MPEG-TS streams start well
    // after 0, and their sound often before the picture): the sound keeps in step with it.
    const double origin = double(m_reader->timeOffset());
    auto toTime = [origin](const AVStream* stream, int64_t value) {
        return std::trunc(double(value) * av_q2d(stream->time_base) * HundredNsPerSecond - origin);
    };
    int written = 0;
    QSet<DWORD> ended;
    bool videoActive = true;
    bool audioActive = audioStreamInfo != nullptr;
    bool aborted = false;
    HRESULT last = S_OK;

    auto writePicture = [&](AVFrame* picture) {
        const int64_t stamp =
            picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
        const double t = toTime(videoStream, stamp);
        LONGLONG d = LONGLONG(float(av_q2d(videoStream->time_base)) * picture->pkt_duration * 10000000.0f);
        if (d <= 0)
            d = nominalDuration;
        if (t >= end - halfFrame) {
            m_sinkWriter->NotifyEndOfSegment(videoIndex);
            ended.insert(videoIndex);
            videoActive = false;
            return;
        }
        if (t < start - halfFrame)
            return;
        uint8_t* planes[4] = {av.yuyv.data(), nullptr, nullptr, nullptr};
        int strides[4] = {asset->width * 2, 0, 0, 0};
        if (!av.scaler.convert(picture, AV_PIX_FMT_YUYV422, asset->width, asset->height, planes, strides)) {
            qWarning() << "Could not get a scaler context";
            aborted = true;
            return;
        }
        if (!makeCurrent()) {
            aborted = true;
            return;
        }
        // Uploaded straight from the converted picture: frameBuffer only takes the read-back.
        const int32_t rowLength = strides[0];
        uploadFrame(av.yuyv.data(), &rowLength);
        last = renderAndSendFrame(videoIndex, d);
        if (SUCCEEDED(last)) {
            m_sampleTimes[videoIndex] += d;
            emit progressUpdated(&m_item->getUuid(), ++written);
        }
    };
    auto writeAudio = [&](AVFrame* frame) {
        const int64_t stamp =
            frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const double t = toTime(audioStreamInfo, stamp);
        const int sampleRate = qMax(frame->sample_rate, 1);
        const LONGLONG d = LONGLONG(double(frame->nb_samples) * HundredNsPerSecond / sampleRate);
        if (t + d > end) {
            m_sinkWriter->NotifyEndOfSegment(audioIndex);
            ended.insert(audioIndex);
            audioActive = false;
        } else if (t >= start) {
            uint8_t* out[1] = {av.audio.data()};
            const int capacity = int(av.audio.size() / 4);
            const int samples =
                swr_convert(av.resampler, out, qMin(capacity, frame->nb_samples),
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (samples < 0) {
                qWarning() << "Could convert the audio buffer" << LocalMediaInput::errorText(samples);
            } else if (samples > 0) {
                const HRESULT hr = sendAudioBuffer(audioIndex, av.audio.data(), DWORD(samples) * 4, d);
                if (FAILED(hr))
                    qDebug() << "Something wen't wrong when trying to render frame to disk";
                else
                    m_sampleTimes[audioIndex] += d;
                last = hr;
            }
        } else if (t + d > start) {
            // The part of the frame after the starting point, as stereo silence at time 0.
            const LONGLONG part = LONGLONG(int32_t(t + d - start));
            const DWORD frames = DWORD(double(part) * sampleRate / HundredNsPerSecond);
            last = sendSilence(audioIndex, part, frames * 4);
        }
    };
    // Sends a packet (null drains) and hands every frame to the writer; false on a decoding error.
    auto decode = [&](AVCodecContext* codec, AVFrame* frame, const AVPacket* packet, bool video) {
        if (avcodec_send_packet(codec, packet) < 0)
            return false;
        int result = 0;
        while ((result = avcodec_receive_frame(codec, frame)) >= 0) {
            if (video && videoActive)
                writePicture(frame);
            else if (!video && audioActive)
                writeAudio(frame);
            av_frame_unref(frame);
            if (aborted)
                return true;
        }
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
    };

    int readFailures = 0;
    bool decodeFailed = false;
    while (m_streamCount > 0 && isRunning() && ended.size() < m_streamCount && !aborted) {
        const int read = av_read_frame(av.format, av.packet);
        if (read == AVERROR_EOF) {
            qDebug() << "End Of File";
            if (videoActive && !decode(av.videoCodec, av.picture, nullptr, true))
                std::fputs("Decode Error.\n", stdout);
            ended.insert(videoIndex);
            last = m_sinkWriter->NotifyEndOfSegment(videoIndex);
            if (audioStreamInfo) {
                ended.insert(audioIndex);
                last = m_sinkWriter->NotifyEndOfSegment(audioIndex);
            }
        } else if (read < 0) {
            av_packet_unref(av.packet);
            // A read error that does not go away ends the export instead of reading for ever.
            if (++readFailures > ReadRetries) {
                qWarning() << "Reading the source keeps failing:" << LocalMediaInput::errorText(read);
                last = E_FAIL;
                break;
            }
            continue;
        } else {
            readFailures = 0;
            if (av.packet->stream_index == av.videoStream && videoActive) {
                if (!decode(av.videoCodec, av.picture, av.packet, true)) {
                    std::fputs("Decode Error.\n", stdout);
                    decodeFailed = true;
                }
            } else if (av.packet->stream_index == av.audioStream && audioActive) {
                if (!decode(av.audioCodec, av.audioFrame, av.packet, false)) {
                    std::fputs("Audio Decode Error.\n", stdout);
                    decodeFailed = true;
                }
            }
        }
        av_packet_unref(av.packet);
        processEvents();
        if (decodeFailed)
            return false;
    }
    if (aborted)
        return false;
    return finishMovie(last, written, true, stopwatch);
}

} // namespace Velora
