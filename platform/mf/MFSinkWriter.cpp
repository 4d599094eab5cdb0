/*
 * Puts the COM interface IMFSinkWriter in front of MFSinkWriterEncoder, which does the encoding
 * and the file work. MFCreateSinkWriterFromURL builds the object and opens its file before handing
 * it out. From then on media types and encoding parameters are read into plain structures, samples
 * are locked and passed on by reference, and the core's result codes go back to the caller
 * unchanged. The order of calls is checked in the core, not here.
 */
#include "platform/mf/MFSinkWriter.h"

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFSinkWriterEncoder.h"
#include "platform/mf/MfObject.h"

#include <memory>

namespace Velora {

// The core declares these codes itself, as its header does not include the Media Foundation ones.
// Callers get them as they are, so the values must stay equal.
static_assert(MFSinkWriterEncoder::InvalidMediaType == MF_E_INVALIDMEDIATYPE);
static_assert(MFSinkWriterEncoder::InvalidStreamNumber == MF_E_INVALIDSTREAMNUMBER);
static_assert(MFSinkWriterEncoder::InvalidRequest == MF_E_INVALIDREQUEST);

namespace {

// GUID_NULL, the value streamTypeOf starts from, gives NoSubtype and thus stays distinct from a
// subtype that is present but not handled here.
MFSinkStreamType::Subtype subtypeOf(const GUID& subtype)
{
    if (subtype == MFVideoFormat_H264)
        return MFSinkStreamType::H264;
    if (subtype == MFAudioFormat_AAC)
        return MFSinkStreamType::AAC;
    if (subtype == MFVideoFormat_YUY2)
        return MFSinkStreamType::YUY2;
    if (subtype == MFAudioFormat_PCM)
        return MFSinkStreamType::PCM;
    return subtype == GUID_NULL ? MFSinkStreamType::NoSubtype : MFSinkStreamType::OtherSubtype;
}

// The attributes of a media type that the encoding core reads; an empty type stays empty.
MFSinkStreamType streamTypeOf(IMFMediaType* mediaType)
{
    MFSinkStreamType type;
    GUID major = GUID_NULL;
    // Without a major type nothing else is read. The core then refuses the type for a new stream,
    // and as the input of a video or audio stream.
    if (!mediaType || FAILED(mediaType->GetGUID(MF_MT_MAJOR_TYPE, &major)))
        return type;
    type.major = major == MFMediaType_Video   ? MFSinkStreamType::Video
                 : major == MFMediaType_Audio ? MFSinkStreamType::Audio
                                              : MFSinkStreamType::OtherMajorType;
    GUID subtype = GUID_NULL;
    // The result is not checked: the GUID_NULL set above stands for a missing subtype.
    mediaType->GetGUID(MF_MT_SUBTYPE, &subtype);
    type.subtype = subtypeOf(subtype);
    // A missing size or rate is not reported here. The core refuses a video type whose width,
    // height or either half of the frame rate is zero.
    MFGetAttributeSize(mediaType, MF_MT_FRAME_SIZE, &type.width, &type.height);
    MFGetAttributeRatio(mediaType, MF_MT_FRAME_RATE, &type.frameRateNumerator, &type.frameRateDenominator);
    MFGetAttributeRatio(mediaType, MF_MT_PIXEL_ASPECT_RATIO, &type.pixelAspectNumerator,
                        &type.pixelAspectDenominator);
    // From here on 0 stands for an absent attribute as well as for one set to 0; the reader of the
    // structure cannot tell them apart.
    type.averageBitrate = MFGetAttributeUINT32(mediaType, MF_MT_AVG_BITRATE, 0);
    type.interlaceMode = MFGetAttributeUINT32(mediaType, MF_MT_INTERLACE_MODE, 0);
    type.level = MFGetAttributeUINT32(mediaType, MF_MT_MPEG2_LEVEL, 0);
    type.nominalRange = MFGetAttributeUINT32(mediaType, MF_MT_VIDEO_NOMINAL_RANGE, 0);
    type.matrix = MFGetAttributeUINT32(mediaType, MF_MT_YUV_MATRIX, 0);
    type.primaries = MFGetAttributeUINT32(mediaType, MF_MT_VIDEO_PRIMARIES, 0);
    type.transfer = MFGetAttributeUINT32(mediaType, MF_MT_TRANSFER_FUNCTION, 0);
    type.rotation = MFGetAttributeUINT32(mediaType, MF_MT_VIDEO_ROTATION, 0);
    type.samplesPerSecond = MFGetAttributeUINT32(mediaType, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    type.channels = MFGetAttributeUINT32(mediaType, MF_MT_AUDIO_NUM_CHANNELS, 0);
    type.bitsPerSample = MFGetAttributeUINT32(mediaType, MF_MT_AUDIO_BITS_PER_SAMPLE, 0);
    type.averageBytesPerSecond = MFGetAttributeUINT32(mediaType, MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0);
    type.blockAlignment = MFGetAttributeUINT32(mediaType, MF_MT_AUDIO_BLOCK_ALIGNMENT, 0);
    return type;
}

// The flags record which attributes could be read, so a quality explicitly set to 0 differs from
// one that was not given. A null store returns the structure with its defaults.
MFSinkEncoderParams encoderParamsOf(IMFAttributes* attributes)
{
    MFSinkEncoderParams params;
    if (!attributes)
        return params;
    params.hasRateControlMode =
        SUCCEEDED(attributes->GetUINT32(CODECAPI_AVEncCommonRateControlMode, &params.rateControlMode));
    params.hasQuality = SUCCEEDED(attributes->GetUINT32(CODECAPI_AVEncCommonQuality, &params.quality));
    params.hasQualityVsSpeed =
        SUCCEEDED(attributes->GetUINT32(CODECAPI_AVEncCommonQualityVsSpeed, &params.qualityVsSpeed));
    return params;
}

// The core is a member, so the last release of this object also runs its destructor, which stops
// the encoding thread and closes the file.
class MfSinkWriter : public MfObject<IMFSinkWriter>
{
public:
    explicit MfSinkWriter(const QString& path) : m_encoder(path) {}

    HRESULT open() { return m_encoder.open(); }

    HRESULT AddStream(IMFMediaType* targetMediaType, DWORD* streamIndex) override
    {
        // Only the media type is checked here; a null streamIndex gets the same E_POINTER from
        // addStream.
        if (!targetMediaType)
            return E_POINTER;
        return m_encoder.addStream(streamTypeOf(targetMediaType), streamIndex);
    }
    HRESULT SetInputMediaType(DWORD streamIndex, IMFMediaType* inputMediaType,
                              IMFAttributes* encodingParameters) override
    {
        // A null input type is not refused at this point. It arrives as an empty type, which fails
        // for video and audio streams and is accepted for the streams that are not encoded.
        return m_encoder.setInputType(streamIndex, streamTypeOf(inputMediaType),
                                      encoderParamsOf(encodingParameters));
    }
    HRESULT BeginWriting() override { return m_encoder.beginWriting(); }
    HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) override
    {
        if (!sample)
            return E_POINTER;
        LONGLONG time = MFSinkWriterEncoder::NoTime;
        LONGLONG duration = MFSinkWriterEncoder::NoTime;
        // NoTime is set again after a failure, so whatever the failed call may have left in the
        // variable is not taken for a time.
        if (FAILED(sample->GetSampleTime(&time)))
            time = MFSinkWriterEncoder::NoTime;
        if (FAILED(sample->GetSampleDuration(&duration)))
            duration = MFSinkWriterEncoder::NoTime;
        ComPtr<IMFMediaBuffer> buffer;
        // A sample may hold several buffers; the core needs its bytes in one run.
        HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        DWORD length = 0;
        hr = buffer->Lock(&data, nullptr, &length);
        if (FAILED(hr))
            return hr;
        // As the system's writer, this one holds the samples it is given: the buffer stays
        // locked and referenced until it is encoded, and a frame is queued without a copy.
        const std::shared_ptr<const void> owner(buffer.Detach(), [](IMFMediaBuffer* locked) {
            locked->Unlock();
            locked->Release();
        });
        // The array only points at the locked memory, so it must not outlive owner; the two travel
        // together in the queued job.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(length));
        return m_encoder.writeSample(streamIndex, bytes, time, duration, owner);
    }
    HRESULT SendStreamTick(DWORD streamIndex, LONGLONG timestamp) override
    {
        return m_encoder.sendStreamTick(streamIndex, timestamp);
    }
    HRESULT PlaceMarker(DWORD, LPVOID) override { return E_NOTIMPL; }
    HRESULT NotifyEndOfSegment(DWORD streamIndex) override
    {
        return m_encoder.notifyEndOfSegment(streamIndex);
    }
    HRESULT Flush(DWORD) override { return E_NOTIMPL; }
    HRESULT Finalize() override { return m_encoder.finalize(); }
    HRESULT GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID* object) override
    {
        // The caller's pointer is cleared although the call fails, so it does not keep a stale
        // value.
        if (object)
            *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override { return E_NOTIMPL; }

private:
    MFSinkWriterEncoder m_encoder;
};

} // namespace

HRESULT MFCreateSinkWriterFromURL(LPCWSTR outputURL, IMFByteStream* byteStream, IMFAttributes*,
                                  IMFSinkWriter** sinkWriter)
{
    // The out pointer is checked and cleared before anything else, so it is null after each later
    // failure.
    if (!sinkWriter)
        return E_POINTER;
    *sinkWriter = nullptr;
    if (!outputURL)
        return E_INVALIDARG;
    if (byteStream)
        return E_NOTIMPL;
    QString path = QString::fromWCharArray(outputURL);
    // Only the prefix is cut off: "file:/tmp/a.mov" becomes "/tmp/a.mov". The core puts its own
    // "file:" in front again when it opens the file.
    if (path.startsWith(QStringLiteral("file:")))
        path = path.mid(5);
    ComPtr<MfSinkWriter> writer(new MfSinkWriter(path));
    // The file is created here, so a path that cannot be written fails this call and not a later
    // one.
    const HRESULT hr = writer->open();
    if (FAILED(hr))
        return hr;
    *sinkWriter = writer.Detach();
    return S_OK;
}

} // namespace Velora
