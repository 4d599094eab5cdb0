/*
 * Writes short H.264 and AAC movies through the sink writer and checks the finished files with
 * MovieProbe. The helpers build media types, encoder attributes and samples and hand each out as a
 * raw pointer with one reference, which the receiver must release. A movie takes a fixed order of
 * calls: AddStream with the output type, SetInputMediaType, BeginWriting, WriteSample for the
 * data, then Finalize before the file is probed. The last test covers what the writer refuses and
 * its release without any writing.
 */
#include "platform/SystemErrorText.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFSinkWriter.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTest>

using namespace Velora;
using Velora::Test::MovieProbe;
using Velora::Test::TestEnvironment;

namespace {

// Media Foundation counts time in units of 100 ns, so at 25 pictures a second one lasts 10000000 /
// 25 = 400000.
constexpr LONGLONG Second = 10000000;
constexpr UINT32 Width = 64;
constexpr UINT32 Height = 48;

// Serves for the encoded and the raw side alike; only the subtype differs. The caller owns the
// returned type.
IMFMediaType* videoType(const GUID& subtype, UINT32 width = Width, UINT32 height = Height)
{
    IMFMediaType* type = nullptr;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type, MF_MT_FRAME_SIZE, width, height);
    MFSetAttributeRatio(type, MF_MT_FRAME_RATE, 25, 1);
    MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    // This attribute also carries the H.264 level, where 51 stands for level 5.1. The probe of the
    // finished movie must report the same number.
    type->SetUINT32(MF_MT_MPEG2_LEVEL, 51);
    return type;
}

IMFMediaType* audioType(const GUID& subtype, UINT32 channels)
{
    IMFMediaType* type = nullptr;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 48000);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    // 24000 bytes a second are 192 kbit/s, one of the rates defined for the AAC encoder.
    type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000);
    type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1);
    return type;
}

// Selects rate control by quality, so the size of the movie follows this number and no bitrate has
// to be set on the type.
IMFAttributes* qualityAttributes(UINT32 quality)
{
    IMFAttributes* attributes = nullptr;
    MFCreateAttributes(&attributes, 3);
    attributes->SetUINT32(CODECAPI_AVEncCommonRateControlMode, eAVEncCommonRateControlMode_Quality);
    attributes->SetUINT32(CODECAPI_AVEncCommonQuality, quality);
    attributes->SetUINT32(CODECAPI_AVEncCommonQualityVsSpeed, quality);
    return attributes;
}

// A sample of one buffer holding bytes, with a time and a duration unless they are negative.
IMFSample* sampleOf(const QByteArray& bytes, LONGLONG time, LONGLONG duration)
{
    IMFMediaBuffer* buffer = nullptr;
    MFCreateMemoryBuffer(DWORD(bytes.size()), &buffer);
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    // Treats the bytes as a picture of a single row, with both strides and the width equal to the
    // size, which makes this a plain copy.
    MFCopyImage(data, bytes.size(), reinterpret_cast<const BYTE*>(bytes.constData()), bytes.size(),
                bytes.size(), 1);
    buffer->Unlock();
    // A new buffer counts as empty whatever was written into it, so the sample would carry no data
    // without this.
    buffer->SetCurrentLength(DWORD(bytes.size()));
    IMFSample* sample = nullptr;
    MFCreateSample(&sample);
    sample->AddBuffer(buffer);
    // The sample took its own reference in AddBuffer, so dropping this one leaves the sample as
    // the buffer's owner.
    buffer->Release();
    // A negative time leaves the sample without a timestamp, which differs from time 0 and makes
    // the writer work out the position.
    if (time >= 0)
        sample->SetSampleTime(time);
    if (duration >= 0)
        sample->SetSampleDuration(duration);
    return sample;
}

// Drops the test's reference whether or not the write succeeded, and passes the result on.
HRESULT writeSample(IMFSinkWriter* writer, DWORD index, const QByteArray& bytes, LONGLONG time,
                    LONGLONG duration)
{
    IMFSample* sample = sampleOf(bytes, time, duration);
    const HRESULT hr = writer->WriteSample(index, sample);
    sample->Release();
    return hr;
}

// Gives null when the writer cannot be created; otherwise the caller must release it.
IMFSinkWriter* createWriter(const QString& path)
{
    IMFSinkWriter* writer = nullptr;
    const std::wstring url = path.toStdWString();
    return SUCCEEDED(MFCreateSinkWriterFromURL(url.c_str(), nullptr, nullptr, &writer)) ? writer : nullptr;
}

// Writes ten frames of a test picture at a quality; the movie's path.
QString writeVideo(const QString& name, UINT32 quality, bool fullRange)
{
    const QString path = TestEnvironment::scratchFolder("mfsink") + "/" + name;
    IMFSinkWriter* writer = createWriter(path);
    if (!writer)
        return QString();
    IMFMediaType* output = videoType(MFVideoFormat_H264);
    IMFMediaType* input = videoType(MFVideoFormat_YUY2);
    input->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, fullRange ? MFNominalRange_0_255 : MFNominalRange_16_235);
    IMFAttributes* attributes = qualityAttributes(quality);
    DWORD index = 0;
    // From here each step runs only if the one before succeeded, while the releases at the end run
    // in either case. A failure anywhere shows up as an empty path.
    HRESULT hr = writer->AddStream(output, &index);
    if (SUCCEEDED(hr))
        hr = writer->SetInputMediaType(index, input, attributes);
    if (SUCCEEDED(hr))
        hr = writer->BeginWriting();
    const QByteArray frames = MovieProbe::testFrames("testsrc2", {int(Width), int(Height)}, 10);
    // YUY2 takes 2 bytes a pixel, so a picture is 64 * 48 * 2 = 6144 bytes. The test frames lie
    // one after another, and frame 3 starts at byte 18432.
    const int frameBytes = int(Width * Height * 2);
    // Multiplying before dividing keeps the times exact: frame 3 starts at 3 * 10000000 / 25 =
    // 1200000.
    for (int i = 0; SUCCEEDED(hr) && i < 10; ++i)
        hr = writeSample(writer, index, frames.mid(i * frameBytes, frameBytes), i * Second / 25, Second / 25);
    if (SUCCEEDED(hr))
        hr = writer->Finalize();
    output->Release();
    input->Release();
    attributes->Release();
    writer->Release();
    return SUCCEEDED(hr) ? path : QString();
}

} // namespace

class TestMFSinkWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesVideoAndAudio()
    {
        const QString path = TestEnvironment::scratchFolder("mfsink") + "/both.mov";
        // The path is given with a "file:" scheme here and as a plain path elsewhere, so both
        // forms are covered.
        IMFSinkWriter* writer = createWriter("file:" + path);
        QVERIFY(writer);
        IMFMediaType* types[] = {videoType(MFVideoFormat_H264), videoType(MFVideoFormat_YUY2),
                                 audioType(MFAudioFormat_AAC, 2), audioType(MFAudioFormat_PCM, 2)};
        IMFAttributes* attributes = qualityAttributes(100);
        // Starts from a value that is no valid index here, so the checks below prove that
        // AddStream filled it in. Indexes follow the order of the calls, from 0.
        DWORD video = 9, audio = 9;
        QCOMPARE(writer->AddStream(types[0], &video), S_OK);
        QCOMPARE(writer->AddStream(types[2], &audio), S_OK);
        QCOMPARE(video, DWORD(0));
        QCOMPARE(audio, DWORD(1));
        QCOMPARE(writer->SetInputMediaType(video, types[1], attributes), S_OK);
        QCOMPARE(writer->SetInputMediaType(audio, types[3], nullptr), S_OK);
        QCOMPARE(writer->BeginWriting(), S_OK);
        const QByteArray frame = MovieProbe::testFrames("testsrc2", {int(Width), int(Height)}, 1);
        // Picture 2 goes in without a time. Picture 1 starts at 400000 and lasts 400000, so
        // following it means 800000, the very time picture 2 would have been given.
        for (int i = 0; i < 5; ++i) {
            // Samples without a time follow the previous one.
            QCOMPARE(writeSample(writer, video, frame, i == 2 ? -1 : i * Second / 25, Second / 25), S_OK);
            // 1920 stereo frames of 16 bits take 4 bytes each, and 1920 / 48000 is 1/25 second, so
            // each block of silence lasts exactly as long as a picture.
            QCOMPARE(writeSample(writer, audio, QByteArray(1920 * 4, '\0'), i * Second / 25, Second / 25),
                     S_OK);
        }
        QCOMPARE(writer->NotifyEndOfSegment(video), S_OK);
        // Ending the same stream twice is accepted, so a caller need not remember whether it has
        // already done so.
        QCOMPARE(writer->NotifyEndOfSegment(video), S_OK);
        QCOMPARE(writer->NotifyEndOfSegment(audio), S_OK);
        QCOMPARE(writer->Finalize(), S_OK);
        for (IMFMediaType* type : types)
            type->Release();
        attributes->Release();
        // Release returns the references left; 0 shows that nothing else still holds the writer
        // when the file is probed.
        QCOMPARE(writer->Release(), ULONG(0));

        const QJsonObject probe = MovieProbe::probe(path);
        QCOMPARE(MovieProbe::streamCount(probe), 2);
        const QJsonObject videoStream = MovieProbe::stream(probe, "video");
        QCOMPARE(videoStream.value("codec_name").toString(), QString("h264"));
        // All five pictures must be counted, including the one written without a time.
        QCOMPARE(videoStream.value("nb_read_frames").toString(), QString("5"));
        QCOMPARE(videoStream.value("level").toInt(), 51);
        const QJsonObject audioStream = MovieProbe::stream(probe, "audio");
        QCOMPARE(audioStream.value("codec_name").toString(), QString("aac"));
        QCOMPARE(audioStream.value("sample_rate").toString(), QString("48000"));
        QCOMPARE(audioStream.value("channels").toInt(), 2);
    }

    void codecApiPropertiesReachTheEncoder()
    {
        const QString high = writeVideo("q100.mov", 100, false);
        const QString low = writeVideo("q50.mov", 50, false);
        QVERIFY(!high.isEmpty() && !low.isEmpty());
        // Both movies hold the same pictures and differ only in the quality attribute, so a
        // smaller file at 50 shows that the value had an effect.
        QVERIFY(QFile(low).size() < QFile(high).size());
        // The range set on the input type must reach the stream's description: 0 to 255 is
        // reported as "pc" and 16 to 235 as "tv".
        const QString full = writeVideo("full.mov", 100, true);
        QCOMPARE(MovieProbe::stream(MovieProbe::probe(full), "video").value("color_range").toString(),
                 QString("pc"));
        QCOMPARE(MovieProbe::stream(MovieProbe::probe(high), "video").value("color_range").toString(),
                 QString("tv"));
    }

    void refusals()
    {
        IMFSinkWriter* writer = nullptr;
        QVERIFY(FAILED(MFCreateSinkWriterFromURL(L"/no/such/folder/x.mov", nullptr, nullptr, &writer)));
        QVERIFY(!writer);
        writer = createWriter(TestEnvironment::scratchFolder("mfsink") + "/refused.mov");
        QVERIFY(writer);
        // H.264 video in 4:2:0 stores colour at half the width, so an odd width such as 65 is
        // refused.
        IMFMediaType* odd = videoType(MFVideoFormat_H264, 65, 48);
        IMFMediaType* output = videoType(MFVideoFormat_H264);
        IMFMediaType* empty = nullptr;
        MFCreateMediaType(&empty);
        DWORD index = 0;
        QCOMPARE(writer->AddStream(odd, &index), MF_E_INVALIDMEDIATYPE);
        // The refusal above must not spoil the writer: a valid stream can still be added.
        QCOMPARE(writer->AddStream(output, &index), S_OK);
        QCOMPARE(writer->SetInputMediaType(index, empty, nullptr), MF_E_INVALIDMEDIATYPE);
        // The same empty type now gives the stream error, so the index is checked before the type.
        QCOMPARE(writer->SetInputMediaType(index + 1, empty, nullptr), MF_E_INVALIDSTREAMNUMBER);
        QVERIFY(!systemErrorText(MF_E_INVALIDMEDIATYPE).isEmpty());
        odd->Release();
        output->Release();
        empty->Release();
        // Released without writing: the file is closed and nothing hangs.
        writer->Release();
    }
};

QTEST_GUILESS_MAIN(TestMFSinkWriter)
#include "tst_mfsinkwriter.moc"
