// What the browser, the strip and the viewer read of footage as cameras write it: the frame
// count of a clip whose sound outlasts its picture, a picture stream with a damaged packet, and
// clips cut without coding again.
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// A reader that opens every clip with the one decoder (0: as the program chooses).
class ReaderWithDecoder : public WinSourceReader
{
public:
    ReaderWithDecoder(bool thumbnail, int api) : WinSourceReader(thumbnail)
    {
        if (api == int(DecodingApi::FFmpeg))
            m_apiTable.clear();
        for (const char* tag : {"avc1", "hvc1", "mp4v"}) {
            if (api == int(DecodingApi::MediaFoundation))
                m_apiTable.insert(int(qFromLittleEndian<quint32>(tag)), api);
        }
    }
};

std::unique_ptr<AssetMetadata> filledRecord(const QString& path, int api = 0)
{
    auto record = std::make_unique<AssetMetadata>();
    record->path = path;
    record->name = QFileInfo(path).fileName();
    ReaderWithDecoder reader(true, api);
    if (!reader.initializeFromMetadata(record.get()) || !reader.fillMetadata())
        return nullptr;
    return record;
}

// An MP4 of pictures on a time scale of 10 whose boxes all declare the hours (the movie's, the
// track's, its edit's and media's lengths, and each picture's).
QByteArray declaringHours(QByteArray bytes, quint32 hours)
{
    const quint32 ticks = hours * 3600 * 10;
    const auto put = [&bytes](const char* box, int offset, quint32 value) {
        const int at = bytes.indexOf(box) - 4;
        if (at >= 0 && at + offset + 4 <= bytes.size())
            qToBigEndian(value, bytes.data() + at + offset);
    };
    put("mvhd", 20, 10);
    put("mvhd", 24, ticks);
    put("tkhd", 28, ticks);
    put("elst", 16, ticks);
    put("mdhd", 24, ticks);
    put("stts", 20, ticks / 10);
    return bytes;
}

int shownNumber(const Frame& frame, const AssetMetadata& record)
{
    return ClipFactory::frameNumberInYuy2(frame.data, frame.bytesPerRow, record.width, record.height);
}

// The numbers the pictures show, read through to the end as the viewer plays the whole clip.
QList<int> shownNumbers(AssetMetadata* record, int api = 0)
{
    ReaderWithDecoder reader(false, api);
    reader.setEndingPoint(record->frames);
    QList<int> numbers;
    if (!reader.initializeFromMetadata(record))
        return numbers;
    while (const std::unique_ptr<Frame> frame{reader.getNextFrame(false)})
        numbers << shownNumber(*frame, *record);
    return numbers;
}

} // namespace

class TestRealClipReading : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theCountIsThePictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("api");
        QTest::newRow("H.264, Media Foundation") << "reading-longer-sound.mp4"
                                                 << "libx264" << 1;
        QTest::newRow("MPEG-4, FFmpeg") << "reading-longer-sound-mpeg4.mp4"
                                        << "mpeg4" << 2;
    }
    void theCountIsThePictures()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(int, api);
        const QString path =
            ClipFactory::make(file, ClipFactory::numberedVideo("64x48", "25", 6)
                                        << ClipFactory::tone(48000, 6.06) << "-c:v" << codec << "-q:v"
                                        << "2"
                                        << "-c:a"
                                        << "aac");
        QVERIFY(!path.isEmpty());
        const auto record = filledRecord(path);
        QVERIFY(record);
        WinSourceReader probe(false);
        QVERIFY(probe.initializeFromMetadata(record.get()));
        QCOMPARE(int(probe.decodingApi()), api);
        QCOMPARE(probe.frameCountError(), 0u);
        QCOMPARE(int(record->frames), 150);
        // Milliseconds, as each decoder rounds them.
        QVERIFY2(std::abs(record->duration - 6000) <= 1, qPrintable(QString::number(record->duration)));
        const QList<int> numbers = shownNumbers(record.get());
        QCOMPARE(numbers.size(), 150);
        QCOMPARE(numbers.last(), 149);
    }

    // A clip cut without coding again (`-ss 1.32 -c copy`, as phones and cameras trim) stores its
    // pictures from the key frame before the cut and shows only those after it: its frames are
    // the shown pictures, frame 0 the first of them, and each frame can be sought on both
    // decoders, a clip with a single key frame too.
    void aClipCutWithoutCodingAgainCountsItsShownPictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("api");
        const QStringList h264{"-c:v", "libx264", "-g", "25"};
        const QStringList hevc{"-c:v",         "libx265",
                               "-x265-params", "keyint=1000:min-keyint=1000:log-level=none",
                               "-tag:v",       "hvc1"};
        for (const int api : {int(DecodingApi::MediaFoundation), int(DecodingApi::FFmpeg)}) {
            const QString decoder = api == int(DecodingApi::FFmpeg) ? ", FFmpeg" : ", Media Foundation";
            QTest::newRow(qPrintable("H.264 MP4" + decoder)) << "mp4" << h264 << api;
            QTest::newRow(qPrintable("H.264 MOV" + decoder)) << "mov" << h264 << api;
            QTest::newRow(qPrintable("HEVC, one key frame" + decoder)) << "mp4" << hevc << api;
        }
    }
    void aClipCutWithoutCodingAgainCountsItsShownPictures()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(int, api);
        const QString name = "reading-cut-" + codec[1] + "." + file;
        const QString whole =
            ClipFactory::make("whole-" + name, ClipFactory::numberedVideo("64x48", "25", 10)
                                                   << ClipFactory::tone(48000, 10) << codec << "-c:a"
                                                   << "aac");
        QVERIFY(!whole.isEmpty());
        const QString cut = ClipFactory::make(name, {"-ss", "1.32", "-i", whole, "-c", "copy"});
        QVERIFY(!cut.isEmpty());
        const QList<int> decoded = ClipFactory::frameNumbers(cut, QSize(64, 48));
        QVERIFY(decoded.size() > 200);

        const auto record = filledRecord(cut, api);
        QVERIFY(record);
        QCOMPARE(int(record->frames), decoded.size());
        QCOMPARE(shownNumbers(record.get(), api), decoded);

        ReaderWithDecoder reader(false, api);
        reader.setEndingPoint(record->frames);
        QVERIFY(reader.initializeFromMetadata(record.get()));
        QCOMPARE(int(reader.decodingApi()), api);
        for (const int frame : {int(record->frames) - 1, 40, 1, 0, 130}) {
            QVERIFY2(reader.setCurrentPosition(unsigned(frame), true), qPrintable(QString::number(frame)));
            const std::unique_ptr<Frame> read(reader.getNextFrame(false));
            QVERIFY2(read, qPrintable(QString::number(frame)));
            QCOMPARE(read->frameNumber, frame);
            QCOMPARE(shownNumber(*read, *record), decoded[frame]);
        }
    }

    // A clip whose container declares 17,548 hours has numbers no record holds (its length in
    // milliseconds, its frame count): it is refused as a clip that cannot be read, whichever
    // decoder tries it first.
    void aClipOfAnImpossibleLengthIsRefused_data()
    {
        QTest::addColumn<int>("api");
        QTest::newRow("Media Foundation first") << int(DecodingApi::MediaFoundation);
        QTest::newRow("FFmpeg first") << int(DecodingApi::FFmpeg);
    }
    void aClipOfAnImpossibleLengthIsRefused()
    {
        QFETCH(int, api);
        const QString tenPictures =
            ClipFactory::make("reading-ten-pictures.mp4", ClipFactory::numberedVideo("64x48", "10", 1)
                                                              << "-c:v"
                                                              << "mpeg4"
                                                              << "-video_track_timescale"
                                                              << "10");
        QVERIFY(!tenPictures.isEmpty());
        QFile source(tenPictures);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString path =
            ClipFactory::write("reading-17548-hours.mp4", declaringHours(source.readAll(), 17548));
        QVERIFY(!path.isEmpty());
        const QJsonObject video = MovieProbe::stream(MovieProbe::probe(path), "video");
        QVERIFY2(video.value("duration").toString().toDouble() > 17548.0 * 3600 - 1,
                 qPrintable(video.value("duration").toString()));
        QVERIFY(!filledRecord(path, api));
        QVERIFY(filledRecord(tenPictures, api));
    }

    // The viewer goes on past a packet the decoder cannot decode, as the export does.
    void aDamagedPacketIsGoneOnFrom()
    {
        const QString whole = ClipFactory::make("reading-damaged-whole.mp4",
                                                ClipFactory::numberedVideo("64x48", "25", 2) << "-c:v"
                                                                                             << "mpeg4"
                                                                                             << "-q:v"
                                                                                             << "2"
                                                                                             << "-g"
                                                                                             << "10");
        QVERIFY(!whole.isEmpty());
        const QList<QPair<qint64, qint64>> packets = MovieProbe::packets(whole, "v:0");
        QCOMPARE(packets.size(), 50);
        const qint64 position = packets[25].first;
        const qint64 size = packets[25].second;
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        for (qint64 i = position; i < position + size; ++i)
            bytes[int(i)] = char(0xFF);
        const QString damaged = ClipFactory::write("reading-damaged.mp4", bytes);
        QVERIFY(!damaged.isEmpty());
        const auto record = filledRecord(damaged);
        QVERIFY(record);
        const QList<int> numbers = shownNumbers(record.get());
        QCOMPARE(numbers.size(), 49);
        QVERIFY(!numbers.contains(25));
        QCOMPARE(numbers.last(), 49);
    }
};

QTEST_GUILESS_MAIN(TestRealClipReading)
#include "tst_realclipreading.moc"
