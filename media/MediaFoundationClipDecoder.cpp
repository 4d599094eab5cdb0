/*
 * Reads a clip with one synchronous IMFSourceReader that serves both the picture and the sound
 * stream. open creates the reader, negotiates the output types and probes one picture; fill then
 * copies the native type's facts into the record and makes up to two passes over the file, the
 * second for the thumbnail. readFrame and readSound pull samples from the position last set by
 * seek or rewind. Stream selection, output type and m_enableVideoProcessing are shared state that
 * several methods change, so the order of calls matters. Times are in 100-nanosecond units.
 */
#include "media/MediaFoundationClipDecoder.h"

#include "libav/HundredNanoseconds.h"
#include "libav/StreamDecoder.h"
#include "libav/VideoStreamLength.h"
#include "media/AudioPacket.h"
#include "media/Frame.h"
#include "media/LockedBuffer.h"
#include "platform/SystemErrorText.h"
#include "platform/WindowsVersion.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"
#include "platform/mf/MfFormatMapping.h"
#include "records/AssetMetadata.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <memory>

namespace Velora {

namespace {

// The system's text of a result follows the message; without a text nothing is logged.
void warnWithSystemText(const char* message, HRESULT result)
{
    const QString text = systemErrorText(result);
    if (!text.isEmpty())
        qWarning() << message << text;
}

// Splits at the same release as createReader, so ARGB32 and a scaled thumbnail are asked for only
// where the advanced video processing attribute is the one chosen.
bool fromWindows81()
{
    return windowsVersion() > WV_WINDOWS8;
}

} // namespace

// The flag's value from here matters only until createReader has read it; openStreams and fill
// then reuse the member to choose the output subtype.
MediaFoundationClipDecoder::MediaFoundationClipDecoder(AssetMetadata* metadata, bool enableVideoProcessing,
                                                       int mostPictureThreads)
    : ClipDecoder(metadata), m_enableVideoProcessing(enableVideoProcessing),
      m_mostPictureThreads(mostPictureThreads)
{
}

MediaFoundationClipDecoder::~MediaFoundationClipDecoder() = default;

bool MediaFoundationClipDecoder::open()
{
    // openStreams uses the reader without a null check, so it may run only after createReader has
    // succeeded.
    return createReader() && openStreams();
}

void MediaFoundationClipDecoder::rewind()
{
    if (!m_reader)
        return;
    // Flush drops the queued samples before the position changes, so none from the old place is
    // delivered afterwards.
    m_reader->Flush(MF_SOURCE_READER_ALL_STREAMS);
    position(0);
}

bool MediaFoundationClipDecoder::seek(int64_t time)
{
    // Media Foundation positions as well as it can; its answer is not a failure of ours.
    position(time);
    return true;
}

// An ending point equal to the frame count is the clip's natural end, which the end-of-stream flag
// reports anyway. With 250 frames, 250 gives false and 249 gives true.
bool MediaFoundationClipDecoder::endingPointApplies(unsigned int endingPoint) const
{
    return endingPoint != m_metadata->frames;
}

bool MediaFoundationClipDecoder::createReader()
{
    ComPtr<IMFAttributes> attributes;
    // The 3 is only the initial allocation; the store grows for the fourth attribute.
    if (FAILED(MFCreateAttributes(&attributes, 3)))
        return false;
    attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    attributes->SetUINT32(MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN, 1);
    // This is settled when the reader is created: changing m_enableVideoProcessing later alters
    // only the subtype asked for, not what this reader can convert. The advanced processing can
    // also resize, which the thumbnail relies on from Windows 8.1.
    attributes->SetUINT32(windowsVersion() < WV_WINDOWS8_1
                              ? MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING
                              : MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING,
                          m_enableVideoProcessing ? 1 : 0);
    attributes->SetUINT32(CODECAPI_AVDecNumWorkerThreads,
                          UINT32(StreamDecoder::pictureThreads(m_mostPictureThreads)));
    const std::wstring path = m_metadata->path.toStdWString();
    return SUCCEEDED(MFCreateSourceReaderFromURL(path.c_str(), attributes, &m_reader));
}

// Blocks until the reader has an answer. A successful result can still come with a null sample, as
// at the end of the stream, so callers check the result, the flags and the sample.
HRESULT MediaFoundationClipDecoder::readSample(DWORD stream, DWORD* flags, LONGLONG* time, IMFSample** sample)
{
    DWORD actual = 0;
    *flags = 0;
    *time = 0;
    return m_reader->ReadSample(stream, 0, &actual, flags, time, sample);
}

// Deselecting everything first keeps the reader from queueing samples of a stream that the coming
// pass does not read.
bool MediaFoundationClipDecoder::selectOnly(DWORD stream)
{
    HRESULT hr = m_reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE);
    if (SUCCEEDED(hr))
        hr = m_reader->SetStreamSelection(stream, TRUE);
    return SUCCEEDED(hr);
}

bool MediaFoundationClipDecoder::openStreams()
{
    // Clips are opened for YUY2 output, so the flag is cleared before the types are negotiated,
    // whatever the constructor was given.
    m_enableVideoProcessing = false;
    if (!setOutputStreams(false))
        return false;
    // setOutputStreams finishes with the picture stream deselected, so it has to be selected again
    // before the probe.
    HRESULT hr = selectOnly(MF_SOURCE_READER_FIRST_VIDEO_STREAM) ? S_OK : E_FAIL;
    ComPtr<IMFSample> sample;
    DWORD flags = 0;
    LONGLONG time = 0;
    if (SUCCEEDED(hr))
        hr = readSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &flags, &time, &sample);
    // The probe consumed the first sample; without this the first readFrame would start at the
    // second picture.
    position(0);
    if (m_metadata->hasAudio)
        hr = m_reader->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE);
    if (FAILED(hr))
        return false;
    // A reader can accept the output types and still deliver nothing; such a clip counts as not
    // opened.
    if (!sample) {
        qWarning() << "Error while trying to read sample out of a file:" << m_metadata->name;
        return false;
    }
    return true;
}

// Sets the picture's output type, then the sound's. With thumbnail set it also asks for a scaled
// size where that is supported, and has the sound's format written to the record. The sound step
// ends with the picture stream deselected, so callers select the stream they want afterwards.
bool MediaFoundationClipDecoder::setOutputStreams(bool thumbnail)
{
    if (FAILED(m_reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE))) {
        qWarning() << "Can't SetStreamSelection on sourcereader";
        return false;
    }
    if (FAILED(m_reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, TRUE)))
        return false;
    ComPtr<IMFMediaType> native;
    if (FAILED(m_reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native))) {
        qWarning() << "Can't GetNativeMediaType on sourcereader";
        return false;
    }
    GUID major;
    if (FAILED(native->GetGUID(MF_MT_MAJOR_TYPE, &major))) {
        qWarning() << "Can't GetGUID MF_MT_MAJOR_TYPE on sourcereader";
        return false;
    }
    GUID nativeSubtype;
    if (FAILED(native->GetGUID(MF_MT_SUBTYPE, &nativeSubtype))) {
        qWarning() << "Can't GetGUID MF_MT_SUBTYPE on sourcereader";
        return false;
    }
    if (major != MFMediaType_Video)
        return false;

    GUID subtype = MFVideoFormat_YUY2;
    // The 32-bit subtype follows the member flag, not the argument; fill switches both on together
    // for its second pass.
    if (m_enableVideoProcessing)
        subtype = fromWindows81() ? MFVideoFormat_ARGB32 : MFVideoFormat_RGB32;
    ComPtr<IMFVideoMediaType> output;
    if (FAILED(MFCreateVideoMediaTypeFromSubtype(&subtype, &output))) {
        qWarning() << "Can't MFCreateVideoMediaTypeFromSubtype sourcereader";
        return false;
    }
    // Cleared on every call, so getInfoFromFile cannot take the size of an earlier thumbnail for
    // the size of the current output.
    m_thumbnailSize = QSize();
    if (fromWindows81() && thumbnail) {
        UINT32 width = 0;
        UINT32 height = 0;
        if (FAILED(MFGetAttributeSize(native, MF_MT_FRAME_SIZE, &width, &height)))
            width = height = 0;
        // Video coded in blocks of 16 lines stores 1080 lines as 68 * 16 = 1088; the 8 padding
        // lines are not part of the picture.
        if (width == 1920 && height == 1088)
            height = 1080;
        // The decoder scales the thumbnail itself, to the picture's display aspect; without a
        // known size it stays native.
        UINT32 aspectNumerator = 1;
        UINT32 aspectDenominator = 1;
        if (FAILED(MFGetAttributeRatio(native, MF_MT_PIXEL_ASPECT_RATIO, &aspectNumerator,
                                       &aspectDenominator)) ||
            !aspectNumerator || !aspectDenominator)
            aspectNumerator = aspectDenominator = 1;
        // Widens or narrows the picture to square pixels: 1440 x 1080 with a 4:3 pixel aspect
        // gives 1440 * 4 / 3 = 1920. The bounds keep the value within int before the conversion,
        // and the zero test above rules out a division by zero.
        m_thumbnailSize =
            thumbnailSize(int(std::lround(qBound(1.0, double(width) * aspectNumerator / aspectDenominator,
                                                 double(std::numeric_limits<int>::max())))),
                          int(height));
        if (m_thumbnailSize.isValid())
            MFSetAttributeSize(output, MF_MT_FRAME_SIZE, UINT32(m_thumbnailSize.width()),
                               UINT32(m_thumbnailSize.height()));
    }
    // This is where a reader that cannot convert the native format to the wanted subtype or size
    // refuses.
    if (FAILED(m_reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, output))) {
        qWarning() << "Can't SetCurrentMediaType sourcereader";
        return false;
    }
    ComPtr<IMFMediaType> current;
    m_reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current);
    return setOutputAudioStream(thumbnail);
}

// Missing sound is not an error: hasAudio becomes false and the result is true. Sound that exists
// but cannot be delivered as PCM fails the whole setup, which makes open fail but costs fill only
// the thumbnail.
bool MediaFoundationClipDecoder::setOutputAudioStream(bool readFormat)
{
    if (FAILED(m_reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE)))
        qDebug() << "Something went wrong while settings Audio output";
    if (FAILED(m_reader->SetStreamSelection(MF_SOURCE_READER_FIRST_AUDIO_STREAM, TRUE))) {
        m_metadata->hasAudio = false;
        return true;
    }
    m_metadata->hasAudio = true;
    ComPtr<IMFMediaType> current;
    ComPtr<IMFMediaType> pcm;
    if (FAILED(m_reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &current)) ||
        FAILED(convertAudioTypeToPCM(current, &pcm)) ||
        FAILED(m_reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, pcm)))
        return false;
    // The format is read back after it was set, so the record describes the PCM the reader
    // delivers rather than the compressed source.
    if (readFormat) {
        ComPtr<IMFMediaType> format;
        if (SUCCEEDED(m_reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &format))) {
            m_metadata->channels = int32_t(MFGetAttributeUINT32(format, MF_MT_AUDIO_NUM_CHANNELS, 0));
            m_metadata->sampleRate =
                int32_t(MFGetAttributeUINT32(format, MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100));
            m_metadata->bitsPerSample =
                int32_t(MFGetAttributeUINT32(format, MF_MT_AUDIO_BITS_PER_SAMPLE, 16));
        }
    }
    return true;
}

// Gives the caller a reference to a PCM type: the input itself when it is already playable, else a
// new type with the same rate and channels. 24-bit PCM at 48000 Hz in stereo becomes 16-bit at
// 48000 Hz in stereo, and 32-bit float becomes 32-bit integer. A missing bit depth, usual for
// compressed sound, counts as 16.
HRESULT MediaFoundationClipDecoder::convertAudioTypeToPCM(IMFMediaType* in, IMFMediaType** out)
{
    if (!in || !out)
        return E_POINTER;
    GUID major;
    if (FAILED(in->GetMajorType(&major)) || major != MFMediaType_Audio)
        return MF_E_INVALIDMEDIATYPE;
    GUID subtype = GUID_NULL;
    in->GetGUID(MF_MT_SUBTYPE, &subtype);
    UINT32 bits = MFGetAttributeUINT32(in, MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    // Players take the samples as signed integers of 16 or 32 bits: 8-bit PCM (unsigned) and
    // 24-bit PCM would play as noise, so they are asked for as 16-bit.
    const bool playable = bits == 16 || bits == 32;
    if (subtype == MFAudioFormat_PCM && playable) {
        *out = in;
        // The output is the same object as the input, so it needs a reference of its own;
        // otherwise the caller's two pointers would release it once too often.
        in->AddRef();
        return S_OK;
    }
    if (!playable)
        bits = 16;
    const UINT32 channels = MFGetAttributeUINT32(in, MF_MT_AUDIO_NUM_CHANNELS, 2);
    const UINT32 rate = MFGetAttributeUINT32(in, MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100);
    // The defaults cover only missing attributes. One that is present but zero still gets here,
    // and no PCM format can be described with it.
    if (channels == 0 || rate == 0)
        return MF_E_INVALIDTYPE;
    return createPCMAudioType(rate, bits, channels, out);
}

// Each step runs only if those before it succeeded, so out is written only with a complete type.
// The extra reference keeps the type alive when the local pointer releases its own.
HRESULT MediaFoundationClipDecoder::createPCMAudioType(UINT32 sampleRate, UINT32 bitsPerSample,
                                                       UINT32 channels, IMFMediaType** out)
{
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(&type);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr))
        hr = type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    if (SUCCEEDED(hr))
        hr = MfFormatMapping::describePcm(type, channels, sampleRate, bitsPerSample);
    if (SUCCEEDED(hr)) {
        *out = type;
        (*out)->AddRef();
    }
    return hr;
}

// The variant is cleared on both outcomes because it may own memory. When the reader lacks the
// attribute, result is left untouched, and frameCountError relies on that for its preset value.
bool MediaFoundationClipDecoder::presentationValue(DWORD stream, REFGUID attribute, LONGLONG* result) const
{
    PROPVARIANT value;
    PropVariantInit(&value);
    const bool found = SUCCEEDED(m_reader->GetPresentationAttribute(stream, attribute, &value)) &&
                       SUCCEEDED(PropVariantToInt64(value, result));
    PropVariantClear(&value);
    return found;
}

// An answer of -1 stands for an unknown length, either without a reader or when neither attribute
// can be read.
int64_t MediaFoundationClipDecoder::readDuration()
{
    if (!m_reader)
        return -1;
    // The picture's own length where the reader knows it; the presentation's spans every stream.
    LONGLONG duration = -1;
    if (!presentationValue(MF_SOURCE_READER_FIRST_VIDEO_STREAM, VL_SD_STREAM_DURATION, &duration) &&
        !presentationValue(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration))
        duration = -1;
    return duration;
}

// The count is taken for an estimate until the stream says otherwise: estimated starts at 1, so a
// missing reader or attribute yields EstimateError, and only a stored 0 means an exact count.
uint32_t MediaFoundationClipDecoder::frameCountError() const
{
    LONGLONG estimated = 1;
    if (m_reader)
        presentationValue(MF_SOURCE_READER_FIRST_VIDEO_STREAM, VL_SD_FRAME_COUNT_ESTIMATED, &estimated);
    return estimated ? VideoStreamLength::EstimateError : 0;
}

bool MediaFoundationClipDecoder::position(int64_t time)
{
    if (!m_reader)
        return false;
    PROPVARIANT position;
    InitPropVariantFromInt64(time, &position);
    // GUID_NULL means the position is a time in 100-nanosecond units. The reader may land on an
    // earlier key frame, so code that needs a certain picture has to read on to it.
    const HRESULT hr = m_reader->SetCurrentPosition(GUID_NULL, position);
    PropVariantClear(&position);
    return SUCCEEDED(hr);
}

// Size, rate, length and frame count go into the record before getInfoFromFile runs, because that
// method turns a frame number into a seek time. A thumbnail that cannot be made is no failure: the
// result is still true and *thumbnail is empty.
bool MediaFoundationClipDecoder::fill(std::unique_ptr<Frame>* thumbnail)
{
    if (!m_reader)
        return false;
    ComPtr<IMFMediaType> native;
    UINT32 numerator = 0;
    UINT32 denominator = 0;
    UINT32 width = 0;
    UINT32 height = 0;
    if (FAILED(m_reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &native)) ||
        FAILED(MFGetAttributeRatio(native, MF_MT_FRAME_RATE, &numerator, &denominator)) ||
        FAILED(MFGetAttributeSize(native, MF_MT_FRAME_SIZE, &width, &height)))
        return false;
    if (width == 1920 && height == 1088)
        height = 1080;
    // Only a full-range tag is recorded; otherwise the field keeps the value it had.
    if (MFGetAttributeUINT32(native, MF_MT_VIDEO_NOMINAL_RANGE, 0) == MFNominalRange_0_255)
        m_metadata->colorRange = 2;
    m_metadata->width = int32_t(width);
    m_metadata->height = int32_t(height);
    // Read as an export of it is tagged.
    m_metadata->colorMatrix = uint32_t(MfFormatMapping::colourOf(native, int(height)).matrix);
    m_metadata->rotation = MFGetAttributeUINT32(native, MF_MT_VIDEO_ROTATION, 0);
    UINT32 aspectNumerator = 1;
    UINT32 aspectDenominator = 1;
    // A missing ratio, or one with a zero term, leaves the record's own pixel aspect in place.
    if (SUCCEEDED(
            MFGetAttributeRatio(native, MF_MT_PIXEL_ASPECT_RATIO, &aspectNumerator, &aspectDenominator)) &&
        aspectNumerator && aspectDenominator) {
        m_metadata->pixelAspectNumerator = aspectNumerator;
        m_metadata->pixelAspectDenominator = aspectDenominator;
    }
    m_metadata->interlaceMode =
        MFGetAttributeUINT32(native, MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    m_metadata->fpsNumerator = numerator;
    m_metadata->fpsDenominator = denominator;
    m_metadata->bitrate = int32_t(MFGetAttributeUINT32(native, MF_MT_AVG_BITRATE, 0));

    const int64_t duration = this->duration();
    // A rate of 0/0 or an unknown length gives no frame count to time frames by; nor does a length
    // too long to be believed.
    if (numerator == 0 || denominator == 0 || duration <= 0 ||
        !VideoStreamLength::inRange(double(duration) / HundredNsPerSecond, VideoStreamLength::MostSeconds))
        return false;
    // The rate is in frames per 100-nanosecond unit. 25/1 gives 0.0000025, so a 10-second clip of
    // 100,000,000 units has 250 frames; the 0.00001 added before floor keeps a product just below
    // a whole number from losing a frame.
    const float rate = float(numerator) / float(denominator) / float(HundredNsPerSecond);
    LONGLONG counted = 0;
    // A count stored with the stream wins over the computed one, and a computed count outside the
    // accepted range is not stored.
    if (presentationValue(MF_SOURCE_READER_FIRST_VIDEO_STREAM, VL_SD_FRAME_COUNT, &counted) && counted > 0)
        m_metadata->frames = uint32_t(counted);
    else if (const double frames = std::floor(double(float(duration) * rate) + 0.00001);
             VideoStreamLength::inRange(frames, VideoStreamLength::MostFrames))
        m_metadata->frames = uint32_t(frames);
    // Converts to milliseconds: 100,000,000 units / 10000 = 10000.
    m_metadata->duration = int32_t(float(duration) / 10000.0f);
    if (m_metadata->frames == 0)
        return false;

    // The first pass measures the YUY2 output that openStreams set up. With the flag on,
    // getInfoFromFile would keep that YUY2 picture as the thumbnail.
    m_enableVideoProcessing = false;
    getInfoFromFile(false);
    // The flag stays on after fill returns, and if the next call succeeds the reader goes on
    // delivering 32-bit pictures instead of YUY2.
    m_enableVideoProcessing = true;
    // A reader made without video processing cannot give the 32-bit thumbnail.
    if (setOutputStreams(true))
        getInfoFromFile(true);
    *thumbnail = std::move(m_thumbnail);
    return true;
}

// The first pass records facts about the sound and the row layout; the thumbnail pass leaves the
// record alone and sets only m_thumbnail. Failures are logged and end the pass early, without
// telling fill.
void MediaFoundationClipDecoder::getInfoFromFile(bool thumbnailPass)
{
    IMFSourceReader* reader = m_reader;
    DWORD flags = 0;
    LONGLONG time = 0;
    if (!thumbnailPass) {
        if (m_metadata->hasAudio && selectOnly(MF_SOURCE_READER_FIRST_AUDIO_STREAM)) {
            position(0);
            ComPtr<IMFSample> sound;
            readSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &flags, &time, &sound);
            LONGLONG soundDuration = 0;
            // Stores the length of the first sound sample in milliseconds: 213,333 units give
            // about 21.3.
            if (sound && SUCCEEDED(sound->GetSampleDuration(&soundDuration)))
                m_metadata->audioStart = float(soundDuration) / 10000.0f;
        }
        m_metadata->audioFrames = -1;
    }
    selectOnly(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
    // The thumbnail shows frame 25; a seek lands on the key frame before it, so decode on to it.
    const unsigned int wanted = m_metadata->frames >= 25 ? 25 : 0;
    position(timing().timeOfFrame(wanted));

    ComPtr<IMFSample> sample;
    // Decodes forward until the picture's number reaches the wanted one. If the stream ends first,
    // the loop goes back to the start once and takes the first sample it gets; a second end stops
    // it, so a stream without pictures cannot keep it running.
    for (bool rewound = false;;) {
        // Lets go of the previous picture first, so a read that brings none leaves sample null for
        // the checks below.
        sample.Reset();
        const HRESULT hr = readSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &flags, &time, &sample);
        if (FAILED(hr)) {
            qDebug() << "ReadSample failed in getInfoFromFile, error code: " << (uint32_t(hr) & 0xFFFF);
            return;
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            if (rewound)
                break;
            rewound = true;
            position(0);
            continue;
        }
        if (!sample || rewound || timing().frameNumberAt(time) >= int(wanted))
            break;
    }
    if (!sample) {
        qDebug() << "Error while trying to read sample out of a file:" << m_metadata->name;
        return;
    }
    ComPtr<IMFMediaType> current;
    reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current);
    // The attribute is stored unsigned but holds a signed number: 4294959616 becomes -7680, the
    // stride of a bottom-up picture.
    const LONG defaultStride = LONG(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0));
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        return;
    }
    HRESULT query = S_OK;
    {
        // The surrounding block releases the lock before the reader is repositioned.
        const LockedBuffer locked(buffer, defaultStride, &query);
        if (locked.failure() == LockedBuffer::Failure::Lock2D) {
            qWarning() << "Lock2D has FAILED";
            return;
        }
        // A buffer without IMF2DBuffer is only logged, with the reason from the query, since the
        // plain lock may still have worked; the pass ends only if that failed too.
        if (!locked.isPicture()) {
            const QString text = systemErrorText(query);
            if (!text.isEmpty())
                qDebug() << "Fail Lock. Error:" << text;
            if (locked.failure() == LockedBuffer::Failure::Lock) {
                qDebug() << "Lock has FAILED";
                return;
            }
        }
        const int32_t stride = locked.stride();
        // The record keeps the YUY2 layout: a stride of 3840 and 1080 lines give 4,147,200 bytes.
        // The thumbnail's layout goes only into the copy below.
        if (!thumbnailPass) {
            m_metadata->stride = stride;
            m_metadata->frameBytes = m_metadata->height * stride;
        }
        if (m_enableVideoProcessing) {
            // The thumbnail differs from the clip's pictures in stride and perhaps in size, so its
            // frame owns an adjusted copy of the record instead of changing the shared one.
            auto copy = std::make_unique<AssetMetadata>(*m_metadata);
            copy->stride = stride;
            if (fromWindows81() && m_thumbnailSize.isValid()) {
                copy->width = m_thumbnailSize.width();
                copy->height = m_thumbnailSize.height();
            }
            copy->frameBytes = copy->height * stride;
            auto frame = std::make_unique<Frame>(std::move(copy));
            frame->bytesPerRow = stride;
            if (copyRows(frame.get(), locked.bytes(), locked.length()))
                m_thumbnail = std::move(frame);
        }
    }
    // Goes back to the start, so the next read does not continue from the thumbnail's place.
    position(0);
}

// *end starts as Failure, so an early return reports one unless it has set something else first;
// only the end of the stream and a complete frame do so.
std::unique_ptr<Frame> MediaFoundationClipDecoder::readFrame(ReadEnd* end)
{
    *end = ReadEnd::Failure;
    if (!m_reader)
        return nullptr;
    // An earlier step may have left the picture stream deselected. This adds it without changing
    // the sound stream's selection, which readSound depends on.
    HRESULT hr = m_reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, TRUE);
    ComPtr<IMFSample> sample;
    DWORD flags = 0;
    LONGLONG time = 0;
    if (SUCCEEDED(hr))
        hr = readSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &flags, &time, &sample);
    if (FAILED(hr)) {
        warnWithSystemText("Read sample failed in getNextFrame. Error:", hr);
        return nullptr;
    }
    // Tested before the null sample, because a read at the end brings no sample and would
    // otherwise be reported as a failure.
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
        *end = ReadEnd::EndOfStream;
        return nullptr;
    }
    if (!sample) {
        qDebug() << "ReadSample failed in getNextFrame: Sample is NULL before end of file";
        return nullptr;
    }
    ComPtr<IMFMediaBuffer> buffer;
    LONGLONG duration = 0;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        return nullptr;
    }
    sample->GetSampleDuration(&duration);
    ComPtr<IMFMediaType> current;
    m_reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current);
    HRESULT query = S_OK;
    // LockedBuffer keeps only a raw pointer to the buffer. Being declared after it, the lock is
    // destroyed first, while the buffer still exists.
    const LockedBuffer locked(buffer, LONG(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0)), &query);
    auto frame = std::make_unique<Frame>(m_metadata, time, duration);
    frame->bytesPerRow = locked.stride();
    if (locked.failure() != LockedBuffer::Failure::None ||
        !copyRows(frame.get(), locked.bytes(), locked.length())) {
        qDebug() << "Lock/Lock2D has FAILED";
        return nullptr;
    }
    // The number comes from the sample's time rather than from a running count, so it also holds
    // after a seek.
    frame->frameNumber = timing().frameNumberAt(time);
    *end = ReadEnd::None;
    return frame;
}

// The ending point has no effect here. Null stands for a read error, the end of the stream or a
// read without a sample alike, so the caller cannot tell them apart from the result.
std::unique_ptr<AudioPacket> MediaFoundationClipDecoder::readSound(unsigned int)
{
    if (!m_reader)
        return nullptr;
    ComPtr<IMFSample> sample;
    DWORD flags = 0;
    LONGLONG time = 0;
    const HRESULT hr = readSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &flags, &time, &sample);
    if (FAILED(hr)) {
        warnWithSystemText("Read sample failed in getNextFrame. Error:", hr);
        return nullptr;
    }
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
        qDebug() << "End of stream reached";
        return nullptr;
    }
    if (!sample)
        return nullptr;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        qDebug() << "ConvertToContiguousBuffer has FAILED";
        return nullptr;
    }
    LONGLONG duration = 0;
    sample->GetSampleDuration(&duration);
    auto packet = std::make_unique<AudioPacket>(nullptr, AudioPacket::millisecondsOf(duration));
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(buffer->Lock(&bytes, nullptr, &length))) {
        // QByteArray copies the bytes, so the packet stays valid once the buffer is unlocked and
        // released.
        packet->data = std::make_unique<QByteArray>(reinterpret_cast<const char*>(bytes), int(length));
        buffer->Unlock();
    }
    return packet;
}

} // namespace Velora
