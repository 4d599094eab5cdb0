/*
 * Checks a source reader against small generated clips, from opening and native stream types
 * through output conversion to reading, seeking and flushing. Tests open a reader with openReader,
 * usually choose a decoded format with setOutput, then pull samples with readOne, which copies
 * what a sample holds into a plain Read. The pictures in the clips carry their own frame number,
 * so frameNumberOf can tell which frame really arrived, independently of its time stamp. Position
 * and stream selection are state of the reader, so the order of reads and seeks within a test
 * matters.
 */
#include "tests/support/ClipFactory.h"
#include "tests/support/TestClips.h"

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

// Needed for the GUID column in outputTypes; the macro has to stand at global scope.
Q_DECLARE_METATYPE(Velora::GUID)

using namespace Velora;
using Velora::Test::ClipFactory;
using Velora::Test::TestClips;

namespace {

// Key frames every 12 frames exactly (every numbered frame would otherwise be a scene cut).
HRESULT openReader(const QString& path, IMFSourceReader** reader, bool processing = false,
                   bool advanced = false)
{
    // Both switches are written even when off, as 0 or 1, so a test states exactly which kinds of
    // conversion the reader may use.
    ComPtr<IMFAttributes> attributes;
    MFCreateAttributes(&attributes, 2);
    attributes->SetUINT32(MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING, processing);
    attributes->SetUINT32(MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, advanced);
    return MFCreateSourceReaderFromURL(path.toStdWString().c_str(), attributes, reader);
}

// Asks for a partial type: major type and subtype, plus a frame size when width is not 0. With
// width 0 the height is ignored and the size is left for the reader to fill in.
HRESULT setOutput(IMFSourceReader* reader, DWORD stream, REFGUID major, REFGUID subtype, UINT32 width = 0,
                  UINT32 height = 0)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, major);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (width)
        MFSetAttributeSize(type, MF_MT_FRAME_SIZE, width, height);
    return reader->SetCurrentMediaType(stream, nullptr, type);
}

// The starting values stand for "not filled in": a time or duration of -1 means that none was
// delivered, null bytes mean that there was no sample, and a pitch of 0 means that the buffer was
// not a picture.
struct Read
{
    HRESULT result = E_FAIL;
    DWORD stream = 0;
    DWORD flags = 0;
    LONGLONG time = -1;
    LONGLONG duration = -1;
    QByteArray bytes;
    LONG pitch = 0;
};

Read readOne(IMFSourceReader* reader, DWORD stream)
{
    Read read;
    ComPtr<IMFSample> sample;
    // Success does not imply a sample. At the end of a stream the result is S_OK with a flag set
    // and no sample, hence the separate test that follows.
    read.result = reader->ReadSample(stream, 0, &read.stream, &read.flags, &read.time, &sample);
    if (!sample.Get())
        return read;
    sample->GetSampleDuration(&read.duration);
    ComPtr<IMFMediaBuffer> buffer;
    sample->ConvertToContiguousBuffer(&buffer);
    ComPtr<IMF2DBuffer> picture;
    // Picture buffers offer IMF2DBuffer, and that is where the row pitch comes from; for a buffer
    // without it the pitch stays 0. The picture is unlocked again at once, before the plain Lock
    // below fetches the bytes.
    if (SUCCEEDED(buffer->QueryInterface(IID_PPV_ARGS(&picture)))) {
        BYTE* scanline = nullptr;
        picture->Lock2D(&scanline, &read.pitch);
        picture->Unlock2D();
    }
    BYTE* bytes = nullptr;
    DWORD length = 0;
    buffer->Lock(&bytes, nullptr, &length);
    // QByteArray copies here, while the buffer is still locked. The pointer must not be used after
    // Unlock, and the copy outlives the sample.
    read.bytes = QByteArray(reinterpret_cast<char*>(bytes), int(length));
    buffer->Unlock();
    return read;
}

// Works on YUY2 reads alone and needs the pitch that readOne recorded to step from row to row.
// fullRange must match the clip, because it tells the decoder of the number how the luma values
// are scaled.
int frameNumberOf(const Read& read, int width, int height, bool fullRange = false)
{
    return ClipFactory::frameNumberInYuy2(reinterpret_cast<const unsigned char*>(read.bytes.constData()),
                                          read.pitch, width, height, fullRange);
}

// The time of frame n at the rate, as the 100-ns clock of the samples gives it.
LONGLONG frameTime(int n, int rateNumerator, int rateDenominator)
{
    // Computed from n each time, so rounding does not add up: at 30000/1001 frame 1 lies at 333667
    // and frame 48 at exactly 16016000. The factor 1e7 makes it a floating-point product, which
    // avoids int overflow.
    return qRound64(n * 1e7 * rateDenominator / rateNumerator);
}

// GUID_NULL as the time format means that the position counts 100-ns units. A failed QCOMPARE
// leaves this helper alone, and the calling test reads on.
void seekTo(IMFSourceReader* reader, LONGLONG time)
{
    PROPVARIANT position;
    InitPropVariantFromInt64(time, &position);
    QCOMPARE(reader->SetCurrentPosition(GUID_NULL, position), S_OK);
}

} // namespace

class TestMfSourceReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusesWhatIsNotALocalMediaFile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<HRESULT>("expected");
        const QString folder = ClipFactory::folder();
        QTest::newRow("missing") << folder + "/missing.mov" << HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // Expected to fail on its scheme, so the row needs no server.
        QTest::newRow("network") << QString("http://127.0.0.1:9/clip.mov") << MF_E_UNSUPPORTED_SCHEME;
        QTest::newRow("folder") << folder << E_ACCESSDENIED;
        // The name ends in .mov but the content is text, so the refusal has to rest on the bytes
        // and not on the extension.
        QTest::newRow("text") << ClipFactory::write("notes.mov", "just some words\n")
                              << MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        QTest::newRow("empty") << ClipFactory::write("empty.mp4", QByteArray())
                               << MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
        // Opening a FIFO to read can block until a writer appears, and /dev/zero, reached through
        // the link below, has no end. Both must be refused by their kind: mode 0600 lets the owner
        // read the pipe, so its permissions are not the cause.
        const QString fifo = folder + "/pipe.mov";
        mkfifo(fifo.toLocal8Bit().constData(), 0600);
        QTest::newRow("fifo") << fifo << E_ACCESSDENIED;
        const QString device = folder + "/zero.mov";
        QFile::link("/dev/zero", device);
        QTest::newRow("device") << device << E_ACCESSDENIED;
    }
    void refusesWhatIsNotALocalMediaFile()
    {
        QFETCH(QString, url);
        QFETCH(HRESULT, expected);
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(url, &reader), expected);
        // A failed opening must leave the caller's pointer null, so there is nothing to release.
        QVERIFY(!reader.Get());
    }

    void opensFileUrls()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(QUrl::fromLocalFile(TestClips::h264Aac()).toString(), &reader), S_OK);
    }

    void nativeTypesDescribeTheStreams()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(TestClips::h264Aac(), &reader), S_OK);
        ComPtr<IMFMediaType> video;
        QCOMPARE(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &video), S_OK);
        GUID guid;
        video->GetGUID(MF_MT_SUBTYPE, &guid);
        QVERIFY(guid == MFVideoFormat_H264);
        UINT32 a = 0, b = 0;
        QCOMPARE(MFGetAttributeSize(video, MF_MT_FRAME_SIZE, &a, &b), S_OK);
        QCOMPARE(a, 64u);
        QCOMPARE(b, 48u);
        QCOMPARE(MFGetAttributeRatio(video, MF_MT_FRAME_RATE, &a, &b), S_OK);
        QCOMPARE(a, 25u);
        QCOMPARE(b, 1u);
        QCOMPARE(MFGetAttributeUINT32(video, MF_MT_VIDEO_NOMINAL_RANGE, 0), UINT32(MFNominalRange_16_235));
        QVERIFY(MFGetAttributeUINT32(video, MF_MT_AVG_BITRATE, 0) > 0);
        ComPtr<IMFMediaType> more;
        // Index 0 was the one native type of this stream, so asking for index 1 ends the list.
        QCOMPARE(reader->GetNativeMediaType(0, 1, &more), MF_E_NO_MORE_TYPES);

        ComPtr<IMFMediaType> audio;
        QCOMPARE(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &audio), S_OK);
        audio->GetGUID(MF_MT_SUBTYPE, &guid);
        QVERIFY(guid == MFAudioFormat_AAC);
        QCOMPARE(MFGetAttributeUINT32(audio, MF_MT_AUDIO_NUM_CHANNELS, 0), 1u);
        QCOMPARE(MFGetAttributeUINT32(audio, MF_MT_AUDIO_SAMPLES_PER_SECOND, 0), 48000u);
        // Compressed audio carries no sample size.
        QCOMPARE(MFGetAttributeUINT32(audio, MF_MT_AUDIO_BITS_PER_SAMPLE, 0), 0u);
        ComPtr<IMFMediaType> none;
        QCOMPARE(reader->GetNativeMediaType(7, 0, &none), MF_E_INVALIDSTREAMNUMBER);

        PROPVARIANT duration;
        QCOMPARE(reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &duration),
                 S_OK);
        LONGLONG value = 0;
        PropVariantToInt64(duration, &value);
        // The clip has 100 frames at 25 fps, 4 seconds or 40000000 units. The tolerance of 30 ms
        // leaves room for sound that ends a little before or after the pictures.
        QVERIFY2(qAbs(value - 40000000) < 300000, qPrintable(QString::number(value)));

        ComPtr<IMFSourceReader> full;
        QCOMPARE(openReader(TestClips::mjpegFullRange(), &full), S_OK);
        ComPtr<IMFMediaType> mjpeg;
        full->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &mjpeg);
        QCOMPARE(MFGetAttributeUINT32(mjpeg, MF_MT_VIDEO_NOMINAL_RANGE, 0), UINT32(MFNominalRange_0_255));

        ComPtr<IMFSourceReader> pcm;
        QCOMPARE(openReader(TestClips::proresPcm(), &pcm), S_OK);
        ComPtr<IMFMediaType> pcmType;
        pcm->GetNativeMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, &pcmType);
        pcmType->GetGUID(MF_MT_SUBTYPE, &guid);
        QVERIFY(guid == MFAudioFormat_PCM);
        QCOMPARE(MFGetAttributeUINT32(pcmType, MF_MT_AUDIO_BITS_PER_SAMPLE, 0), 16u);
    }

    // Width 0 keeps the clip's 64x48. The strides are bytes a row: 64 * 2 = 128 for YUY2, 64 * 4 =
    // 256 for RGB32, 32 * 4 = 128 for the resized ARGB32. Changing the colour format needs
    // processing and resizing needs advanced, which suffices by itself. Rows expected to fail end
    // before the stride is looked at.
    void outputTypes_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<GUID>("subtype");
        QTest::addColumn<UINT32>("width");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<HRESULT>("expected");
        QTest::addColumn<UINT32>("stride");
        QTest::newRow("YUY2") << TestClips::h264Aac() << MFVideoFormat_YUY2 << 0u << false << false << S_OK
                              << 128u;
        QTest::newRow("RGB32 without processing") << TestClips::h264Aac() << MFVideoFormat_RGB32 << 0u
                                                  << false << false << MF_E_INVALIDMEDIATYPE << 0u;
        QTest::newRow("RGB32 with processing")
            << TestClips::h264Aac() << MFVideoFormat_RGB32 << 0u << true << false << S_OK << 256u;
        QTest::newRow("ARGB32 resized without advanced")
            << TestClips::h264Aac() << MFVideoFormat_ARGB32 << 32u << true << false << MF_E_INVALIDMEDIATYPE
            << 0u;
        QTest::newRow("ARGB32 resized")
            << TestClips::h264Aac() << MFVideoFormat_ARGB32 << 32u << false << true << S_OK << 128u;
        QTest::newRow("YUY2 from ProRes") << TestClips::proresPcm() << MFVideoFormat_YUY2 << 0u << false
                                          << false << MF_E_TOPO_CODEC_NOT_FOUND << 0u;
    }
    void outputTypes()
    {
        QFETCH(QString, clip);
        QFETCH(GUID, subtype);
        QFETCH(UINT32, width);
        QFETCH(bool, processing);
        QFETCH(bool, advanced);
        QFETCH(HRESULT, expected);
        QFETCH(UINT32, stride);
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(clip, &reader, processing, advanced), S_OK);
        // The height follows at 3/4 of the width, the shape of the 64x48 clips, so 32 asks for
        // 32x24.
        QCOMPARE(setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, subtype, width,
                           width * 3 / 4),
                 expected);
        if (FAILED(expected))
            return;
        ComPtr<IMFMediaType> current;
        QCOMPARE(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current), S_OK);
        QCOMPARE(MFGetAttributeUINT32(current, MF_MT_DEFAULT_STRIDE, 0), stride);
        const Read read = readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
        QCOMPARE(read.result, S_OK);
        QCOMPARE(read.pitch, LONG(stride));
        // Whole rows at the given stride, without padding after the last: 128 * 48 = 6144 bytes
        // for YUY2, 128 * 24 = 3072 for the resized picture.
        QCOMPARE(read.bytes.size(), int(stride * (width ? width * 3 / 4 : 48)));
    }

    void audioDecodesToPcmOnlyForKnownCodecs()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(TestClips::h264Aac(), &reader), S_OK);
        ComPtr<IMFMediaType> pcm;
        MFCreateMediaType(&pcm);
        pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        // The clip is mono, so asking for two channels also tests the conversion to stereo. The
        // reader completes the rest: 16 bits, 2 * 2 = 4 bytes a frame, and 48000 * 4 = 192000
        // bytes a second.
        pcm->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
        QCOMPARE(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, pcm), S_OK);
        ComPtr<IMFMediaType> current;
        reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &current);
        QCOMPARE(MFGetAttributeUINT32(current, MF_MT_AUDIO_BITS_PER_SAMPLE, 0), 16u);
        QCOMPARE(MFGetAttributeUINT32(current, MF_MT_AUDIO_BLOCK_ALIGNMENT, 0), 4u);
        QCOMPARE(MFGetAttributeUINT32(current, MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0), 192000u);
        const Read read = readOne(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM);
        QCOMPARE(read.result, S_OK);
        // A zero duration would let the next comparison pass with an empty sample. For 1024 frames
        // the duration is about 213333 units, and 213333 * 48000 / 1e7 rounds back to 1024.
        QVERIFY(read.duration > 0);
        // Bytes for the sample's duration: 4 bytes a frame at 48 kHz.
        QCOMPARE(LONGLONG(read.bytes.size()) / 4, qRound64(read.duration * 48000 / 1e7));

        // The Opus clip opens without trouble; the missing decoder shows only when PCM is
        // requested.
        ComPtr<IMFSourceReader> opus;
        QCOMPARE(openReader(TestClips::h264Opus(), &opus), S_OK);
        QCOMPARE(opus->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, pcm),
                 MF_E_TOPO_CODEC_NOT_FOUND);
    }

    void timesStartAtZeroAndFramesArrivInOrder_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("rateNumerator");
        QTest::addColumn<int>("rateDenominator");
        QTest::newRow("mp4") << TestClips::h264Aac() << 100 << 25 << 1;
        QTest::newRow("mpeg-ts, starting at 1.47 s") << TestClips::transportStream() << 90 << 30000 << 1001;
    }
    void timesStartAtZeroAndFramesArrivInOrder()
    {
        QFETCH(QString, clip);
        QFETCH(int, frames);
        QFETCH(int, rateNumerator);
        QFETCH(int, rateDenominator);
        const LONGLONG frameDuration = frameTime(1, rateNumerator, rateDenominator);
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(clip, &reader), S_OK);
        QCOMPARE(
            setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_YUY2),
            S_OK);
        for (int n = 0; n < frames; ++n) {
            const Read read = readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
            QCOMPARE(read.result, S_OK);
            QCOMPARE(read.flags, DWORD(0));
            // Times count from the first picture even for the transport stream that starts at 1.47
            // s. The margin of 20 units is 2 microseconds, far below a frame, so just rounding is
            // forgiven.
            QVERIFY2(qAbs(read.time - frameTime(n, rateNumerator, rateDenominator)) < 20,
                     qPrintable(QString("%1: %2").arg(n).arg(read.time)));
            QVERIFY(qAbs(read.duration - frameDuration) < 20);
            QCOMPARE(frameNumberOf(read, 64, 48), n);
        }
        // The end stays the end until the next seek.
        for (int i = 0; i < 2; ++i) {
            const Read end = readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
            QCOMPARE(end.result, S_OK);
            QCOMPARE(end.flags, DWORD(MF_SOURCE_READERF_ENDOFSTREAM));
            QVERIFY(end.bytes.isNull());
        }
        // Seeking clears the end state, and reading starts again at the first picture.
        seekTo(reader, 0);
        QCOMPARE(frameNumberOf(readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM), 64, 48), 0);
    }

    void videoAndAudioAreReadIndependently()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(TestClips::h264Aac(), &reader), S_OK);
        setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_YUY2);
        setOutput(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, MFMediaType_Audio, MFAudioFormat_PCM);
        int pictures = 0;
        // Reads the video to its end before touching the sound, the hardest order for a reader
        // that takes both streams from one file. The loop stops at the first read with a flag,
        // which for this clip is the end after 100 pictures.
        while (readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM).flags == 0)
            ++pictures;
        QCOMPARE(pictures, 100);
        // The audio read while the pictures were read was kept for the audio stream.
        LONGLONG sound = 0;
        LONGLONG firstTime = -1;
        for (;;) {
            const Read read = readOne(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM);
            if (read.flags & MF_SOURCE_READERF_ENDOFSTREAM)
                break;
            if (firstTime < 0)
                firstTime = read.time;
            sound += read.duration;
        }
        QVERIFY(qAbs(firstTime) < 10000);
        QVERIFY2(qAbs(sound - 40000000) < 300000, qPrintable(QString::number(sound)));
    }

    void anyStreamReportsEachEndOnce()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(TestClips::h264Aac(), &reader), S_OK);
        setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_YUY2);
        setOutput(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, MFMediaType_Audio, MFAudioFormat_PCM);
        int samples[2] = {};
        int ends[2] = {};
        // Leaves the loop after two end reports in total. Had one stream reported its end twice,
        // the counts would be 2 and 0, and the checks after the loop would fail.
        while (ends[0] + ends[1] < 2) {
            const Read read = readOne(reader, MF_SOURCE_READER_ANY_STREAM);
            QCOMPARE(read.result, S_OK);
            QVERIFY(read.stream < 2);
            if (read.flags & MF_SOURCE_READERF_ENDOFSTREAM)
                ++ends[read.stream];
            else
                ++samples[read.stream];
        }
        QCOMPARE(samples[0], 100);
        // Four seconds at 48 kHz make about 188 AAC packets of 1024 frames, so the bound leaves
        // room for a different packing.
        QVERIFY(samples[1] > 150);
        QCOMPARE(ends[0], 1);
        QCOMPARE(ends[1], 1);
    }

    // With a key frame every 12 frames, a seek to frame 50 lands on 4 * 12 = 48, while 36 is a key
    // frame itself. The reader does not decode on to the wanted frame, so a caller has to read
    // forward from the key frame by itself.
    void seeksLandOnTheKeyFrameAtOrBefore_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("keyFrame");
        QTest::addColumn<int>("rateNumerator");
        QTest::addColumn<int>("rateDenominator");
        QTest::addColumn<bool>("fullRange");
        QTest::newRow("mp4 with a GOP of 12") << TestClips::h264Aac() << 50 << 48 << 25 << 1 << false;
        QTest::newRow("mp4 on a key frame") << TestClips::h264Aac() << 36 << 36 << 25 << 1 << false;
        QTest::newRow("mpeg-ts") << TestClips::transportStream() << 50 << 48 << 30000 << 1001 << false;
        QTest::newRow("all intra, full range kept")
            << TestClips::mjpegFullRange() << 7 << 7 << 10 << 1 << true;
    }
    void seeksLandOnTheKeyFrameAtOrBefore()
    {
        QFETCH(QString, clip);
        QFETCH(int, wanted);
        QFETCH(int, keyFrame);
        QFETCH(int, rateNumerator);
        QFETCH(int, rateDenominator);
        QFETCH(bool, fullRange);
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(clip, &reader, true), S_OK);
        QCOMPARE(
            setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_YUY2),
            S_OK);
        // One read before the seek sets the reader going, so the seek must also discard whatever
        // was decoded or queued for the old position.
        readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
        seekTo(reader, frameTime(wanted, rateNumerator, rateDenominator));
        const Read read = readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM);
        QCOMPARE(frameNumberOf(read, 64, 48, fullRange), keyFrame);
        QVERIFY(qAbs(read.time - frameTime(keyFrame, rateNumerator, rateDenominator)) < 20);
    }

    void flushDropsWhatWasReadAhead()
    {
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(openReader(TestClips::h264Aac(), &reader), S_OK);
        setOutput(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM, MFMediaType_Video, MFVideoFormat_YUY2);
        // Flushing and deselecting come before the first read, so the stream must still deliver
        // frame 0 once it is selected again. In between, a read from a deselected stream is an
        // error and not an end of stream.
        QCOMPARE(reader->Flush(MF_SOURCE_READER_ALL_STREAMS), S_OK);
        QCOMPARE(reader->SetStreamSelection(MF_SOURCE_READER_ALL_STREAMS, FALSE), S_OK);
        QCOMPARE(readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM).result, MF_E_INVALIDREQUEST);
        QCOMPARE(reader->SetStreamSelection(MF_SOURCE_READER_FIRST_VIDEO_STREAM, TRUE), S_OK);
        BOOL selected = FALSE;
        // Stream 1 is the audio. Selecting the video again must not bring it back.
        reader->GetStreamSelection(1, &selected);
        QVERIFY(!selected);
        QCOMPARE(frameNumberOf(readOne(reader, MF_SOURCE_READER_FIRST_VIDEO_STREAM), 64, 48), 0);
    }
};

QTEST_GUILESS_MAIN(TestMfSourceReader)
#include "tst_mfsourcereader.moc"
