/*
 * These tests run WinSourceReader against small generated clips whose pictures mostly show their
 * own frame number, so a test can compare the frame asked for, the number the reader reports and
 * the number in the picture. A row sets the Windows version first, because that steers the choice
 * between Media Foundation (API 1) and FFmpeg (API 2), and then makes its readers. Playback tests
 * usually use two readers in turn: a thumbnail-mode one fills an AssetMetadata record, and a
 * second one opens that record, or a SequenceItem cut from it, to play, seek, loop or read sound.
 * The remaining tests cover input that cannot be opened, files that are cut or deleted, records
 * not yet filled, and thumbnail arithmetic.
 */
#include "tests/support/ClipFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestClips.h"
#include "tests/support/ToneMeter.h"

#include "media/AudioPacket.h"
#include "media/ClipDecoder.h"
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Sets the Windows version the readers made in its scope behave as.
class WindowsVersion
{
public:
    // Must be constructed before the reader it is meant for, since the version reaches the reader
    // through an environment variable and not through an argument.
    explicit WindowsVersion(const QByteArray& version)
    {
        // An empty version removes the variable, so a row with QByteArray() runs under the default
        // choice, where avc1 goes to API 1. The value "7" sends the same clip to API 2.
        if (version.isEmpty())
            qunsetenv("VELORA_WINDOWS_VERSION");
        else
            qputenv("VELORA_WINDOWS_VERSION", version);
    }
    // The variable is removed, not put back to an earlier value, so two of these objects must not
    // be nested: the end of the inner one would cancel the outer one. Since a failing QVERIFY or
    // QCOMPARE returns from the test function, the destructor also keeps one row's version out of
    // the next row.
    ~WindowsVersion() { qunsetenv("VELORA_WINDOWS_VERSION"); }
};

// Sets just the path and the name. Frame count, rate, sizes and sound format keep their initial
// values until a reader's fillMetadata runs. Readers are handed the raw pointer, so the tests
// declare the record before the reader and it is destroyed after it.
std::unique_ptr<AssetMetadata> recordOf(const QString& path)
{
    auto record = std::make_unique<AssetMetadata>();
    record->path = path;
    record->name = QFileInfo(path).fileName();
    return record;
}

// Opens the record to play it whole, as the viewer opens a clip that is not trimmed.
bool openWhole(WinSourceReader& reader, AssetMetadata* record)
{
    // The ending point is exclusive and is set before the open: with 100 frames the last one
    // delivered is 99 and the read after it gives none. The record must be filled already, or
    // there is no frame count to pass on.
    reader.setEndingPoint(record->frames);
    return reader.initializeFromMetadata(record);
}

// A record filled by a thumbnail-mode reader, as the metadata service fills it.
std::unique_ptr<AssetMetadata> filledRecord(const QString& path)
{
    // Returns null if either the open or the filling fails, and fillMetadata is not called after a
    // failed open. The reader is destroyed on return, so callers start with a fresh one.
    auto record = recordOf(path);
    WinSourceReader reader(true);
    if (!reader.initializeFromMetadata(record.get()) || !reader.fillMetadata())
        return nullptr;
    return record;
}

// The picture size comes from the frame's metadata, so the frame needs its metadata set. fullRange
// has to match the clip, because it is passed on to the decoding of the number from the picture.
int shownNumber(const Frame* frame, bool fullRange = false)
{
    return ClipFactory::frameNumberInYuy2(frame->data, frame->bytesPerRow, frame->metadata->width,
                                          frame->metadata->height, fullRange);
}

// Reads the next frame and answers its number, checking the picture shows the same; -1 for none.
int nextFrame(WinSourceReader& reader, bool loop = false)
{
    // The caller owns the frame the reader returns, and it is freed when this function ends.
    const std::unique_ptr<Frame> frame(reader.getNextFrame(loop));
    if (!frame)
        return -1;
    // A colorRange of 2 is what the full-range MJPEG clip is recorded with; the other clips in
    // fillsTheRecord have 1.
    const int shown = shownNumber(frame.get(), frame->metadata->colorRange == 2);
    if (shown != frame->frameNumber)
        qWarning() << "frame" << frame->frameNumber << "shows" << shown;
    // A picture that shows another number gives -2, which keeps it apart from the -1 of a finished
    // clip. Both are negative, so a loop running while the answer is at least 0 ends on either,
    // and a comparison with an expected frame number fails on either.
    return shown == frame->frameNumber ? shown : -2;
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the test of the same name once per
// row. Each test makes its own readers, so no reader state passes from one row to the next.
class TestWinSourceReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The last column is the expected API: 1 for Media Foundation, 2 for FFmpeg. The avc1 rows
    // find the boundary between versions: 8.1 still gives 1, while 8 gives 2. The other rows leave
    // the version empty and must reach FFmpeg because of what the clip holds.
    void apiFollowsTheFourccAndWindowsVersion_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("api");
        QTest::newRow("avc1 on 10") << TestClips::h264Aac() << QByteArray() << 1;
        QTest::newRow("avc1 on 8.1") << TestClips::h264Aac() << QByteArray("8.1") << 1;
        QTest::newRow("avc1 on 8") << TestClips::h264Aac() << QByteArray("8") << 2;
        QTest::newRow("avc1 on 7") << TestClips::h264Aac() << QByteArray("7") << 2;
        QTest::newRow("apcn") << TestClips::proresPcm() << QByteArray() << 2;
        QTest::newRow("MJPG") << TestClips::mjpegFullRange() << QByteArray() << 2;
        QTest::newRow("MPEG-TS") << TestClips::transportStream() << QByteArray() << 2;
        // Media Foundation has no Opus decoder: its open fails and FFmpeg takes the file.
        QTest::newRow("avc1 with Opus") << TestClips::h264Opus() << QByteArray() << 2;
        // Sound no API decodes: FFmpeg opens the clip for its pictures alone.
        QTest::newRow("avc1 with unknown sound") << TestClips::undecodableSound() << QByteArray() << 2;
    }
    void apiFollowsTheFourccAndWindowsVersion()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        QFETCH(int, api);
        const WindowsVersion windows(version);
        auto record = recordOf(clip);
        WinSourceReader reader(false);
        // Capturing starts before the open so that the selection line is caught. The line must
        // appear exactly once and name the API finally used, even in the Opus row, where Media
        // Foundation is tried first and FFmpeg takes over.
        LogCapture log;
        QVERIFY(reader.initializeFromMetadata(record.get()));
        QCOMPARE(reader.getApi(), api);
        QCOMPARE(log.count(QString("Api selected for file: \"%1\" is %2").arg(clip).arg(api)), 1);
    }

    // The rate column holds numerator and denominator in a QSize. A channel count of 0 stands for
    // no usable sound, and the sample rate and bits of such a row are not compared.
    void fillsTheRecord_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("colorRange");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QSize>("thumbnail");
        const QSize small(64, 48);
        // The 64x48 and 320x240 clips are both 4:3, so they share one thumbnail size: 250 lines
        // high and 250 * 4 / 3 = 333.3, cut to 333, wide.
        const QSize thumb(333, 250);
        QTest::newRow("H.264/AAC, Media Foundation")
            << TestClips::h264Aac() << QByteArray() << small << QSize(25, 1) << 100 << 4000 << 1 << 1 << 48000
            << 16 << thumb;
        QTest::newRow("H.264/AAC, FFmpeg") << TestClips::h264Aac() << QByteArray("7") << small << QSize(25, 1)
                                           << 100 << 4000 << 1 << 1 << 48000 << 16 << thumb;
        QTest::newRow("320x240") << TestClips::h264Large() << QByteArray() << QSize(320, 240) << QSize(25, 1)
                                 << 50 << 2000 << 1 << 2 << 48000 << 16 << thumb;
        QTest::newRow("ProRes/PCM") << TestClips::proresPcm() << QByteArray() << small << QSize(24, 1) << 48
                                    << 2000 << 1 << 2 << 48000 << 16 << thumb;
        QTest::newRow("MJPEG full range") << TestClips::mjpegFullRange() << QByteArray() << small
                                          << QSize(10, 1) << 10 << 1000 << 2 << 0 << 0 << 0 << thumb;
        // 90 frames at 30000/1001 per second last 90 * 1001 / 30000 = 3.003 seconds, hence 3003 ms
        // and not 3000.
        QTest::newRow("MPEG-TS 29.97") << TestClips::transportStream() << QByteArray() << small
                                       << QSize(30000, 1001) << 90 << 3003 << 1 << 1 << 48000 << 16 << thumb;
        QTest::newRow("no audio") << TestClips::h264Silent() << QByteArray() << small << QSize(25, 1) << 100
                                  << 4000 << 1 << 0 << 0 << 0 << thumb;
        QTest::newRow("5.1") << TestClips::h264WithSound(6, 48000) << QByteArray() << small << QSize(25, 1)
                             << 25 << 1000 << 1 << 6 << 48000 << 16 << thumb;
        QTest::newRow("mono 44.1 kHz") << TestClips::h264WithSound(1, 44100) << QByteArray() << small
                                       << QSize(25, 1) << 25 << 1000 << 1 << 1 << 44100 << 16 << thumb;
        QTest::newRow("float PCM as 16 bits")
            << TestClips::proresWithPcm("pcm_f32le") << QByteArray() << small << QSize(24, 1) << 24 << 1000
            << 1 << 1 << 48000 << 16 << thumb;
        QTest::newRow("8-bit PCM as 16 bits") << TestClips::proresWithPcm("pcm_u8") << QByteArray() << small
                                              << QSize(24, 1) << 24 << 1000 << 1 << 1 << 48000 << 16 << thumb;
        // Integer PCM of 32 bits keeps its depth, whereas the float PCM of the row above, also 32
        // bits wide, is recorded as 16.
        QTest::newRow("32-bit PCM kept") << TestClips::proresWithPcm("pcm_s32le") << QByteArray() << small
                                         << QSize(24, 1) << 24 << 1000 << 1 << 1 << 48000 << 32 << thumb;
        // Sound that cannot be decoded must leave the record as if the clip were silent, with
        // hasAudio false, while the pictures are still counted.
        QTest::newRow("unknown sound") << TestClips::undecodableSound() << QByteArray() << small
                                       << QSize(25, 1) << 25 << 1000 << 1 << 0 << 0 << 0 << thumb;
        QTest::newRow("two video streams") << TestClips::twoVideoStreams() << QByteArray("7") << small
                                           << QSize(25, 1) << 25 << 1000 << 1 << 0 << 0 << 0 << thumb;
    }
    void fillsTheRecord()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        QFETCH(QSize, size);
        QFETCH(QSize, rate);
        QFETCH(int, frames);
        QFETCH(int, durationMs);
        QFETCH(int, colorRange);
        QFETCH(int, channels);
        QFETCH(int, sampleRate);
        QFETCH(int, bits);
        QFETCH(QSize, thumbnail);
        const WindowsVersion windows(version);
        auto record = recordOf(clip);
        WinSourceReader reader(true);
        QVERIFY(reader.initializeFromMetadata(record.get()));
        QVERIFY(reader.fillMetadata());
        QCOMPARE(QSize(record->width, record->height), size);
        QCOMPARE(QSize(int(record->fpsNumerator), int(record->fpsDenominator)), rate);
        QCOMPARE(int(record->frames), frames);
        // The 30 ms of tolerance allow for rounding and yet stay below one frame at the rates used
        // here, the shortest being 33.4 ms at 30000/1001, so a length wrong by a whole frame
        // fails.
        QVERIFY2(qAbs(record->duration - durationMs) <= 30, qPrintable(QString::number(record->duration)));
        QCOMPARE(int(record->colorRange), colorRange);
        // Frames are YUY2 with two bytes to a pixel and no padding at the end of a row: 64 pixels
        // give a stride of 128, and 48 rows give 6144 bytes.
        QCOMPARE(record->stride, size.width() * 2);
        QCOMPARE(record->frameBytes, size.width() * 2 * size.height());
        QCOMPARE(record->hasAudio, channels > 0);
        if (channels > 0) {
            QCOMPARE(record->channels, channels);
            QCOMPARE(record->sampleRate, sampleRate);
            QCOMPARE(record->bitsPerSample, bits);
            // The comparison works both ways: audioStart must be 0 or more when Media Foundation
            // read the clip, and must be negative when FFmpeg did.
            QCOMPARE(record->audioStart >= 0, reader.getApi() == 1);
        }
        // Taking the frame hands its ownership to the caller and leaves the reader without one, so
        // the second call must answer null.
        const std::unique_ptr<Frame> frame(reader.takeCurrentFrame());
        QVERIFY(frame);
        QVERIFY(!reader.takeCurrentFrame());
        const std::unique_ptr<QImage> image(frame->toImage());
        QVERIFY(image);
        QCOMPARE(image->size(), thumbnail);
        // The thumbnail shows frame 25, or the middle frame of a shorter clip.
        const int expected = frames > 25 ? 25 : (reader.getApi() == 1 ? 0 : frames / 2);
        // In thumbnail mode the frame's data is BGRA at the size of the thumbnail, so the number
        // is read with the image's size and not the record's. For clips of 25 frames or fewer the
        // two APIs differ: Media Foundation gives frame 0, FFmpeg the middle one, for example 10 /
        // 2 = 5 or 25 / 2 = 12.
        QCOMPARE(
            ClipFactory::frameNumberInBgra(frame->data, frame->bytesPerRow, image->width(), image->height()),
            expected);
    }

    // The YUV matrix the pictures are in, as the file is tagged; untagged files by their height.
    void recordsTheColourMatrix_data()
    {
        // The matrix column uses the standard video coding numbers: 1 for BT.709, 5 for BT.470BG
        // and 6 for SMPTE 170M.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("matrix");
        QTest::newRow("bt470bg") << QSize(64, 48)
                                 << QStringList{"-colorspace", "bt470bg", "-color_primaries", "bt470bg"} << 5;
        QTest::newRow("smpte170m") << QSize(64, 48)
                                   << QStringList{"-colorspace", "smpte170m", "-color_primaries", "smpte170m"}
                                   << 6;
        // The tag outweighs the height: 48 lines tagged bt709 give 1, although an untagged picture
        // of 576 lines gives 5.
        QTest::newRow("bt709 at 48 lines")
            << QSize(64, 48) << QStringList{"-colorspace", "bt709", "-color_primaries", "bt709"} << 1;
        QTest::newRow("untagged, 576 lines") << QSize(96, 576) << QStringList() << 5;
        QTest::newRow("untagged, 720 lines") << QSize(96, 720) << QStringList() << 1;
    }
    void recordsTheColourMatrix()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, tags);
        QFETCH(int, matrix);
        // Runs of characters other than letters, digits and underscores become one hyphen, so
        // "untagged, 576 lines" turns into "untagged-576-lines" and each row writes a clip of its
        // own.
        const QString name = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
        // Five frames of a test pattern, 0.2 seconds at 25 per second, are enough because this
        // test reads the record and no frame numbers.
        const QString picture =
            QString("testsrc2=size=%1x%2:rate=25:d=0.2").arg(size.width()).arg(size.height());
        const QString clip = ClipFactory::make(
            "matrix-" + name + ".mp4",
            QStringList{"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-pix_fmt", "yuv420p"} << tags);
        QVERIFY(!clip.isEmpty());
        // Media Foundation's reader, then FFmpeg's.
        for (const QByteArray& version : {QByteArray(), QByteArray("7")}) {
            // Made anew in each round, ahead of that round's reader, and cleared at the end of the
            // round. The getApi check below confirms that the version really led to the intended
            // reader.
            const WindowsVersion windows(version);
            auto record = recordOf(clip);
            WinSourceReader reader(true);
            QVERIFY(reader.initializeFromMetadata(record.get()));
            QCOMPARE(reader.getApi(), version.isEmpty() ? 1 : 2);
            QVERIFY(reader.fillMetadata());
            QCOMPARE(int(record->colorMatrix), matrix);
        }
    }

    // A picture stored turned, with the turn that shows it upright in its tags: the record says
    // the turn as players make it.
    void recordsTheRotation_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("codec");
        QTest::newRow("untagged") << QString() << "libx264";
        QTest::newRow("rotate 90, H.264") << "90"
                                          << "libx264";
        QTest::newRow("rotate 270, H.264") << "270"
                                           << "libx264";
        QTest::newRow("rotate 180, MPEG-4") << "180"
                                            << "mpeg4";
        QTest::newRow("rotate 90, MPEG-4") << "90"
                                           << "mpeg4";
    }
    void recordsTheRotation()
    {
        QFETCH(QString, tag);
        QFETCH(QString, codec);
        const QString name = QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
        // The name depends on the codec alone, because rows with the same codec start from the
        // same stored pictures. The turn is added in a second file.
        const QString stored =
            ClipFactory::make("stored-" + codec + ".mp4", ClipFactory::numberedVideo("64x48", "25", 0.4)
                                                              << "-c:v" << codec << "-q:v"
                                                              << "2");
        QVERIFY(!stored.isEmpty());
        // The tool writes the tag only when it copies the stream.
        const QString clip =
            tag.isEmpty()
                ? stored
                : ClipFactory::make("turned-" + name + ".mp4",
                                    {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + tag});
        QVERIFY(!clip.isEmpty());
        // The expected turn is measured on the clip's upright picture and not worked out from the
        // tag, so it does not depend on the direction in which the tag counts. A negative answer
        // ends the test.
        const int upright = ClipFactory::turnOf(ClipFactory::uprightPicture(clip));
        QVERIFY(upright >= 0);
        // Guards the test itself: if the tag had not reached the file, the measured turn would be
        // 0, and a record with no rotation would pass unnoticed.
        QCOMPARE(upright == 0, tag.isEmpty());
        // Media Foundation's reader, then FFmpeg's.
        for (const QByteArray& version : {QByteArray(), QByteArray("7")}) {
            const WindowsVersion windows(version);
            auto record = recordOf(clip);
            WinSourceReader reader(true);
            QVERIFY(reader.initializeFromMetadata(record.get()));
            // Media Foundation has no MPEG-4 Part 2 decoder of its own.
            QCOMPARE(reader.getApi(), version.isEmpty() && codec == "libx264" ? 1 : 2);
            QVERIFY(reader.fillMetadata());
            // The record only notes the turn. Width and height stay those of the stored picture
            // even at 90 or 270 degrees, where an upright picture would be 48x64.
            QCOMPARE(int(record->rotation), upright);
            // The pictures themselves stay as stored.
            QCOMPARE(QSize(record->width, record->height), QSize(64, 48));
        }
    }

    void framesCountFromTheStreamStart_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("MPEG-TS, FFmpeg") << TestClips::transportStream() << QByteArray();
        QTest::newRow("MP4, Media Foundation") << TestClips::h264Aac() << QByteArray();
        QTest::newRow("MP4, FFmpeg") << TestClips::h264Aac() << QByteArray("7");
        QTest::newRow("ProRes") << TestClips::proresPcm() << QByteArray();
        QTest::newRow("MJPEG full range") << TestClips::mjpegFullRange() << QByteArray();
        QTest::newRow("two video streams, the first") << TestClips::twoVideoStreams() << QByteArray("7");
    }
    void framesCountFromTheStreamStart()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        const WindowsVersion windows(version);
        const auto record = filledRecord(clip);
        QVERIFY(record);
        WinSourceReader reader(false);
        // Connected before the open, so a signal sent while opening would be counted too. The
        // count checked at the end allows exactly one signal for each delivered frame and none for
        // the read past the end.
        QSignalSpy slider(&reader, &WinSourceReader::updateSlider);
        QVERIFY(openWhole(reader, record.get()));
        // Times are in units of 100 ns, ten million to the second: 25 frames per second give
        // 400000 a frame, 30000/1001 give about 333667. The tolerance of 1000 below is a tenth of
        // a millisecond. Timestamps are expected to count from 0 at the first picture, whatever
        // the container's own first timestamp.
        const double frameDuration = 1e7 * record->fpsDenominator / record->fpsNumerator;
        for (int n = 0; n < int(record->frames); ++n) {
            const std::unique_ptr<Frame> frame(reader.getNextFrame(false));
            QVERIFY2(frame, qPrintable(QString::number(n)));
            QCOMPARE(frame->frameNumber, n);
            QCOMPARE(shownNumber(frame.get(), record->colorRange == 2), n);
            QVERIFY(qAbs(frame->timestamp - n * frameDuration) < 1000);
            QVERIFY(qAbs(frame->duration - frameDuration) < 1000);
            QCOMPARE(frame->bytesPerRow, record->stride);
        }
        QCOMPARE(nextFrame(reader), -1);
        QCOMPARE(slider.count(), int(record->frames));
        QCOMPARE(slider.last().first().toInt(), int(record->frames) - 1);
    }

    void preciseSeekDeliversTheWantedFrame_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QList<int>>("seeks");
        // The order matters, as each seek starts where the last one left the reader: 50 to 0 goes
        // back, 0 to 13 forward, then 13, 12 and 11 step back one by one. Frame 99 is the last of
        // 100, so the read after it must find the end.
        const QList<int> gop = {50, 0, 13, 12, 11, 1, 99, 36};
        QTest::newRow("H.264, Media Foundation") << TestClips::h264Aac() << QByteArray() << gop;
        QTest::newRow("H.264, FFmpeg") << TestClips::h264Aac() << QByteArray("7") << gop;
        QTest::newRow("ProRes, every frame a key frame")
            << TestClips::proresPcm() << QByteArray() << QList<int>{13, 1, 47, 24, 0};
        QTest::newRow("MPEG-TS") << TestClips::transportStream() << QByteArray() << QList<int>{50, 13, 89, 1};
        QTest::newRow("MJPEG") << TestClips::mjpegFullRange() << QByteArray() << QList<int>{7, 3, 9};
    }
    void preciseSeekDeliversTheWantedFrame()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        QFETCH(QList<int>, seeks);
        const WindowsVersion windows(version);
        const auto record = filledRecord(clip);
        QVERIFY(record);
        WinSourceReader reader(false);
        QVERIFY(openWhole(reader, record.get()));
        // Reading a frame first makes the first seek start from a reader that is already decoding.
        QCOMPARE(nextFrame(reader), 0);
        for (const int wanted : seeks) {
            QVERIFY(reader.setCurrentPosition(unsigned(wanted), true));
            QCOMPARE(nextFrame(reader), wanted);
            // The second read shows that playback goes on from the seek without skipping or
            // repeating a frame. After the last frame, 99 in the H.264 clip, it must give -1.
            QCOMPARE(nextFrame(reader), wanted + 1 < int(record->frames) ? wanted + 1 : -1);
        }
        // Not precise: the key frame at or before.
        QVERIFY(reader.setCurrentPosition(unsigned(seeks.first()), false));
        // The exact key frame depends on the clip, so any frame from 0 up to the wanted one is
        // accepted. The number reported must still match the picture, since nextFrame answers -2
        // otherwise.
        const int landed = nextFrame(reader);
        QVERIFY(landed >= 0 && landed <= seeks.first());
    }

    void sequenceItemStartsAtItsStartingPoint_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("Media Foundation") << QByteArray();
        QTest::newRow("FFmpeg") << QByteArray("7");
    }
    void sequenceItemStartsAtItsStartingPoint()
    {
        QFETCH(QByteArray, version);
        const WindowsVersion windows(version);
        const auto record = filledRecord(TestClips::h264Aac());
        QVERIFY(record);
        // Covers frames 60 to 99, as the end is exclusive. The test does not seek, so opening the
        // item has to bring the reader to its start.
        SequenceItem item(record.get(), nullptr, 60, 100);
        WinSourceReader reader(false);
        QSignalSpy slider(&reader, &WinSourceReader::updateSlider);
        QVERIFY(reader.initializeFromSequenceItem(&item));
        QCOMPARE(nextFrame(reader), 60);
        // The slider hears of frame 60 alone; pictures before the starting point must not be
        // reported on the way there.
        QCOMPARE(slider.count(), 1);
        QCOMPARE(slider.first().first().toInt(), 60);
    }

    // The FFmpeg movie export decodes the file itself: the reader it keeps for the stream
    // information gives up its decoders and still seeks. A Media Foundation reader is the
    // export's source and keeps decoding.
    void releasedDecodersLeaveTheStreamInformation_data()
    {
        // The released column is true for the rows that FFmpeg reads and false for Media
        // Foundation, where releaseDecoders must leave the decoder in place.
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("released");
        QTest::newRow("ProRes/PCM") << TestClips::proresPcm() << QByteArray() << true;
        QTest::newRow("MPEG-TS") << TestClips::transportStream() << QByteArray() << true;
        QTest::newRow("H.264/AAC, FFmpeg") << TestClips::h264Aac() << QByteArray("7") << true;
        QTest::newRow("H.264/AAC, Media Foundation") << TestClips::h264Aac() << QByteArray() << false;
    }
    void releasedDecodersLeaveTheStreamInformation()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        QFETCH(bool, released);
        const WindowsVersion windows(version);
        const auto record = filledRecord(clip);
        QVERIFY(record);
        SequenceItem item(record.get(), nullptr, 5, 20);
        WinSourceReader reader(false);
        QVERIFY(reader.initializeFromSequenceItem(&item));
        QVERIFY(reader.holdsVideoDecoder());
        // Both values are kept from before the release and compared after it: the format context
        // must be the same object, not one opened again, and the time offset must not move.
        const int64_t offset = reader.timeOffset();
        AVFormatContext* const context = reader.videoFormatContext();
        reader.releaseDecoders();
        QCOMPARE(reader.holdsVideoDecoder(), !released);
        QCOMPARE(reader.videoFormatContext(), context);
        QCOMPARE(reader.timeOffset(), offset);
        QVERIFY(reader.getDuration() > 0);
        // Once the decoders are gone only the imprecise seek is asked for. The Media Foundation
        // row seeks precisely, so that frame 5 must be the next one read.
        QVERIFY(reader.setCurrentPosition(5, !released));
        if (released) {
            // Without decoders, both kinds of read must answer null and not fail in another way.
            QVERIFY(!reader.getNextFrame(false));
            QVERIFY(!reader.getNextAudioBuffer());
        } else {
            QCOMPARE(nextFrame(reader), 5);
        }
    }

    void loopsBetweenTheInAndOutPoints_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<unsigned>("start");
        QTest::addColumn<unsigned>("end");
        QTest::newRow("Media Foundation 0-50") << QByteArray() << 0u << 50u;
        QTest::newRow("FFmpeg 0-50") << QByteArray("7") << 0u << 50u;
        QTest::newRow("FFmpeg 30-50") << QByteArray("7") << 30u << 50u;
        QTest::newRow("Media Foundation 30-50") << QByteArray() << 30u << 50u;
        QTest::newRow("Media Foundation 13-37") << QByteArray() << 13u << 37u;
        // Here the out point is also the end of the clip, so the loop has to turn at a place where
        // no further frame exists. In the rows ending at 50 or 37 there are later frames, which
        // must not show.
        QTest::newRow("Media Foundation to the end") << QByteArray() << 0u << 100u;
        QTest::newRow("FFmpeg to the end") << QByteArray("7") << 0u << 100u;
    }
    void loopsBetweenTheInAndOutPoints()
    {
        QFETCH(QByteArray, version);
        QFETCH(unsigned, start);
        QFETCH(unsigned, end);
        const WindowsVersion windows(version);
        const auto record = filledRecord(TestClips::h264Aac());
        QVERIFY(record);
        SequenceItem item(record.get(), nullptr, start, end);
        WinSourceReader reader(false);
        QVERIFY(reader.initializeFromSequenceItem(&item));
        // The in point follows the last frame with no gap between them.
        for (int round = 0; round < 3; ++round) {
            // The reader is asked to loop and is never sought by the test. For 13 to 37 the
            // numbers run from 13 to 36 and then start at 13 again.
            for (unsigned n = start; n < end; ++n)
                QCOMPARE(nextFrame(reader, true), int(n));
        }
        // One read more than three full rounds, which checks the turn after the third round as
        // well.
        QCOMPARE(nextFrame(reader, true), int(start));
    }

    void audioIsSigned16BitAndReadApart_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("AAC, Media Foundation") << TestClips::h264Aac() << QByteArray();
        QTest::newRow("AAC, FFmpeg") << TestClips::h264Aac() << QByteArray("7");
        QTest::newRow("AAC 5.1") << TestClips::h264WithSound(6, 48000) << QByteArray();
        QTest::newRow("AAC 44.1 kHz, FFmpeg") << TestClips::h264WithSound(1, 44100) << QByteArray("7");
        QTest::newRow("16-bit PCM") << TestClips::proresPcm() << QByteArray();
        QTest::newRow("float PCM") << TestClips::proresWithPcm("pcm_f32le") << QByteArray();
        QTest::newRow("8-bit PCM") << TestClips::proresWithPcm("pcm_u8") << QByteArray();
        QTest::newRow("MPEG-TS") << TestClips::transportStream() << QByteArray();
    }
    void audioIsSigned16BitAndReadApart()
    {
        QFETCH(QString, clip);
        QFETCH(QByteArray, version);
        const WindowsVersion windows(version);
        const auto record = filledRecord(clip);
        QVERIFY(record);
        // Checked first because the samples below are read as int16_t, which would be meaningless
        // at another depth.
        QCOMPARE(record->bitsPerSample, 16);
        WinSourceReader reader(false);
        QVERIFY(openWhole(reader, record.get()));
        // Two pictures are read before the sound and one after it. The last must be frame 2, so
        // draining the whole sound may not move the picture position.
        QCOMPARE(nextFrame(reader), 0);
        QCOMPARE(nextFrame(reader), 1);
        qint64 bytes = 0;
        qint64 milliseconds = 0;
        int loudest = 0;
        // The limit keeps the test finite if the reader never reported the end of the sound;
        // normally the null packet ends the loop.
        for (int packets = 0; packets < 10000; ++packets) {
            const std::unique_ptr<AudioPacket> packet(reader.getNextAudioBuffer());
            if (!packet)
                break;
            QVERIFY(packet->data);
            bytes += packet->data->size();
            milliseconds += packet->durationMs;
            // The pointer leads into the packet's own data, so it is valid only within this round
            // of the loop.
            const auto* samples = reinterpret_cast<const int16_t*>(packet->data->constData());
            // Samples of all channels are walked through together. Widening to int before qAbs
            // matters for -32768, whose absolute value does not fit into 16 bits.
            for (int i = 0; i < packet->data->size() / 2; ++i)
                loudest = qMax(loudest, qAbs(int(samples[i])));
        }
        const double seconds = record->duration / 1000.0;
        // For the AAC clip of 4 seconds, mono at 48000, this is 4 * 48000 * 1 * 2 = 384000 bytes,
        // and the 5 percent allowed are 19200 bytes.
        const double expected = seconds * record->sampleRate * record->channels * 2;
        QVERIFY2(qAbs(bytes - expected) < expected * 0.05,
                 qPrintable(QString("%1 of %2").arg(bytes).arg(expected)));
        QVERIFY(qAbs(milliseconds - record->duration) < record->duration * 0.1);
        // The test tone peaks near an eighth of full scale; mis-read samples would be noise.
        QVERIFY2(loudest > 2500 && loudest < 7000, qPrintable(QString::number(loudest)));
        // Reading the sound left the pictures where they were.
        QCOMPARE(nextFrame(reader), 2);
    }

    // A decoder with overlapping frames (AAC) fades in the first packet it decodes without the
    // packet before it: after a seek, the first sound read is as loud as the rest.
    void soundAfterASeekStartsWhole_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<uint>("frame");
        QTest::newRow("FFmpeg, frame 0") << QByteArray("7") << 0u;
        QTest::newRow("FFmpeg, frame 37") << QByteArray("7") << 37u;
    }
    void soundAfterASeekStartsWhole()
    {
        QFETCH(QByteArray, version);
        QFETCH(uint, frame);
        const WindowsVersion windows(version);
        const auto record = filledRecord(TestClips::h264Aac());
        QVERIFY(record);
        WinSourceReader reader(false);
        QVERIFY(openWhole(reader, record.get()));
        // Frame 37 of this clip lies 37 / 25 = 1.48 seconds in, well inside the sound, while the
        // frame 0 row covers a seek back to the very start.
        QVERIFY(reader.setCurrentPosition(frame, true));
        QByteArray sound;
        for (int packets = 0; packets < 8; ++packets) {
            const std::unique_ptr<AudioPacket> packet(reader.getNextAudioBuffer());
            QVERIFY(packet && packet->data);
            sound += *packet->data;
        }
        // A block is one 16-bit sample for each channel, and a window is 4 ms long, 192 blocks at
        // 48000. Offsets are multiples of the block so that a piece never begins in the middle of
        // a sample.
        const int block = 2 * record->channels;
        const int window = record->sampleRate / 250;
        // The yardstick is the sound from 32 to 48 ms, windows 8 to 11, which lies after the six
        // windows judged below. In mono at 48000 that is 1536 bytes from byte 3072 on.
        const ToneMeter later(sound.mid(8 * window * block, 4 * window * block), record->sampleRate,
                              record->channels);
        // Six windows cover the first 24 ms, slightly more than the 21.3 ms that 1024 samples, one
        // usual AAC frame, last at 48000. A fade-in over that frame would leave its first windows
        // below the 80 percent asked for.
        for (int at = 0; at < 6; ++at) {
            const ToneMeter part(sound.mid(at * window * block, window * block), record->sampleRate,
                                 record->channels);
            QVERIFY2(
                part.rms() > 0.8 * later.rms(),
                qPrintable(QString("%1 at %2 ms, %3 later").arg(part.rms()).arg(at * 4).arg(later.rms())));
        }
    }

    void failsSoftlyOnBadInput_data()
    {
        QTest::addColumn<QString>("path");
        const QString folder = ClipFactory::folder();
        QTest::newRow("missing") << folder + "/missing.mov";
        QTest::newRow("zero length") << ClipFactory::write("zero.mov", QByteArray());
        QByteArray noise(200000, Qt::Uninitialized);
        // A fixed seed gives the same noise in every run, so a failure can be repeated. The
        // multiplication wraps at 32 bits, which is defined for unsigned numbers, and the top byte
        // is taken because the low bits of such a generator repeat quickly.
        quint32 seed = 12345;
        for (char& byte : noise) {
            seed = seed * 1664525u + 1013904223u;
            byte = char(seed >> 24);
        }
        QTest::newRow("random bytes") << ClipFactory::write("noise.mp4", noise);
        QTest::newRow("text") << ClipFactory::write("readme.mov", "This is not a movie.\n");
        QFile whole(TestClips::h264Aac());
        whole.open(QIODevice::ReadOnly);
        const QByteArray clip = whole.readAll();
        // The index of this MP4 lies behind the pictures, so the first half has lost it and the
        // clip cannot be opened. truncatedClipEndsEarly covers the other case, with the index in
        // front.
        QTest::newRow("truncated, index at the end")
            << ClipFactory::write("cut.mp4", clip.left(clip.size() / 2));
        QTest::newRow("folder") << folder;
        const QString fifo = folder + "/pipe.mov";
        // Opening a pipe for reading normally waits until something opens it for writing, and
        // nothing here does. A reader that simply opened the path would hang and not fail.
        mkfifo(fifo.toLocal8Bit().constData(), 0600);
        QTest::newRow("fifo") << fifo;
        const QString device = folder + "/zero-device.mov";
        // The link has a movie's name but leads to a device that supplies zeros without end, so a
        // search through it for a movie header would find no end of file.
        QFile::link("/dev/zero", device);
        QTest::newRow("device") << device;
        QTest::newRow("network") << QString("http://127.0.0.1:9/clip.mov");
        // The text names a device as its one segment. If the playlist were followed, the reader
        // would be led to the same endless source as in the device row.
        QTest::newRow("playlist of a device")
            << ClipFactory::write("list.mov", "#EXTM3U\n#EXTINF:10,\nfile:/dev/zero\n#EXT-X-ENDLIST\n");
    }
    void failsSoftlyOnBadInput()
    {
        QFETCH(QString, path);
        auto record = recordOf(path);
        LogCapture log;
        WinSourceReader reader(true);
        QVERIFY(!reader.initializeFromMetadata(record.get()));
        // One message for the whole failed open, not one for each API tried.
        QCOMPARE(log.count("Media not handled."), 1);
        // After a failed open the reader must still answer its calls: false or null, even when a
        // looping read is asked for, and 0 as the API, meaning that none was chosen.
        QVERIFY(!reader.fillMetadata());
        QVERIFY(!reader.getNextFrame(true));
        QVERIFY(!reader.getNextAudioBuffer());
        QCOMPARE(reader.getApi(), 0);
    }

    void truncatedClipEndsEarly()
    {
        // Faststart moves the index to the front, so a file cut short still opens and lists its
        // 100 pictures, though the data of the later ones is gone.
        const QString faststart = ClipFactory::make(
            "faststart.mp4", {"-i", TestClips::h264Aac(), "-c", "copy", "-movflags", "+faststart"});
        QFile whole(faststart);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        for (const QByteArray& version : {QByteArray(), QByteArray("7")}) {
            const WindowsVersion windows(version);
            // Keeps the first 60 percent of the bytes. Both rounds write the same name, which
            // works because the readers of the first round are destroyed before the second begins.
            const QString cut = ClipFactory::write("cut-faststart.mp4", bytes.left(bytes.size() * 6 / 10));
            auto record = recordOf(cut);
            WinSourceReader filler(true);
            QVERIFY(filler.initializeFromMetadata(record.get()));
            filler.fillMetadata();
            WinSourceReader reader(false);
            QVERIFY(openWhole(reader, record.get()));
            int frames = 0;
            // Stops at the end of the clip, at a picture that does not match its number, or after
            // 1000 frames. The bounds below then ask for more than 10 frames and fewer than the
            // 100 of the whole clip.
            while (frames < 1000 && nextFrame(reader) >= 0)
                ++frames;
            QVERIFY2(frames > 10 && frames < 100, qPrintable(QString::number(frames)));
            // The temporary unique_ptr frees each packet as soon as it has been tested. What
            // counts is that reading the cut sound comes to an end; the number of packets is not
            // compared.
            for (int packets = 0;
                 packets < 10000 && std::unique_ptr<AudioPacket>(reader.getNextAudioBuffer());)
                ++packets;
        }
    }

    void clipDeletedWhileOpen()
    {
        const QString copy = ClipFactory::folder() + "/doomed.mp4";
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(copy);
        QVERIFY(QFile::copy(TestClips::h264Aac(), copy));
        const auto record = filledRecord(copy);
        QVERIFY(record);
        WinSourceReader reader(false);
        QVERIFY(openWhole(reader, record.get()));
        for (int n = 0; n < 10; ++n)
            QCOMPARE(nextFrame(reader), n);
        // On a POSIX system a removed file stays readable through descriptors already open. The
        // reader must therefore deliver the other 90 frames and still seek back to frame 20
        // without going to the path again.
        QVERIFY(QFile::remove(copy));
        int frames = 10;
        while (frames < 1000 && nextFrame(reader) >= 0)
            ++frames;
        QCOMPARE(frames, 100);
        QVERIFY(reader.setCurrentPosition(20, true));
        QCOMPARE(nextFrame(reader), 20);
        // A new open goes by the path, which no longer exists, so it must fail even on the reader
        // that was still playing the file.
        QVERIFY(!reader.initializeFromMetadata(record.get()));
    }

    void unknownTimingDoesNotDivideByZero()
    {
        // A record not filled yet: no frame count, a frame rate of 0/1.
        auto record = recordOf(TestClips::h264Aac());
        WinSourceReader reader(false);
        QVERIFY(reader.initializeFromMetadata(record.get()));
        // With a rate of 0/1 the length of a frame would be a division by zero, so frame 10 has no
        // time to seek to. Both kinds of seek must refuse.
        QVERIFY(!reader.setCurrentPosition(10, true));
        QVERIFY(!reader.setCurrentPosition(10, false));
        // Without a frame size there is nothing to copy a picture into.
        QVERIFY(!std::unique_ptr<Frame>(reader.getNextFrame(true)));
    }

    void thumbnailSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("thumbnail");
        // The short side becomes 250 and the long side follows, with the fraction cut off: 1920 *
        // 250 / 1080 = 444.4 gives 444. An upright picture gets the same numbers the other way
        // round.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(444, 250);
        QTest::newRow("1080x1920") << QSize(1080, 1920) << QSize(250, 444);
        QTest::newRow("1000x1000") << QSize(1000, 1000) << QSize(250, 250);
        QTest::newRow("320x240") << QSize(320, 240) << QSize(333, 250);
        // The expected QSize() is the invalid size, -1 by -1, and not 0x0, so an unknown picture
        // size is told apart from an empty one.
        QTest::newRow("unknown") << QSize(0, 0) << QSize();
        // A hostile aspect ratio: the long side is held.
        QTest::newRow("2000000000x1") << QSize(2000000000, 1) << QSize(16000, 250);
        // In proportion the long side would be 2000000000 * 250 = 500000000000, too large for a
        // 32-bit int, so the product must not be formed in one. The result is held at 16000.
        QTest::newRow("1x2000000000") << QSize(1, 2000000000) << QSize(250, 16000);
    }
    void thumbnailSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, thumbnail);
        QCOMPARE(ClipDecoder::thumbnailSize(picture.width(), picture.height()), thumbnail);
    }

    void framesWithoutRecordAllocateNothing()
    {
        LogCapture log;
        Frame frame;
        // allocFrameData is called with the frame's mutex held, and toImage further down after it
        // has been released.
        QMutexLocker lock(&frame.mutex);
        // With no metadata there is no size to allocate for, so the call must answer false and log
        // its reason once. toImage then has no picture to convert and must return null.
        QVERIFY(!frame.allocFrameData(true));
        QCOMPARE(log.count("frame metadata parameters not set, can't malloc"), 1);
        lock.unlock();
        QVERIFY(!frame.toImage());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one. The
// moc include that follows is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestWinSourceReader)
#include "tst_winsourcereader.moc"
