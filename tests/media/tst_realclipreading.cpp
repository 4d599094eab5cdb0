// What the browser, the strip and the viewer read of footage as cameras write it: the frame
// count of a clip whose sound outlasts its picture, and a picture stream with a damaged packet.
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

std::unique_ptr<AssetMetadata> filledRecord(const QString& path)
{
    auto record = std::make_unique<AssetMetadata>();
    record->path = path;
    record->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    if (!reader.initializeFromMetadata(record.get()) || !reader.fillMetadata())
        return nullptr;
    return record;
}

// The numbers the pictures show, read through to the end as the viewer plays the whole clip.
QList<int> shownNumbers(AssetMetadata* record)
{
    WinSourceReader reader(false);
    reader.setEndingPoint(record->frames);
    QList<int> numbers;
    if (!reader.initializeFromMetadata(record))
        return numbers;
    while (const std::unique_ptr<Frame> frame{reader.getNextFrame(false)})
        numbers << ClipFactory::frameNumberInYuy2(frame->data, frame->bytesPerRow, record->width,
                                                  record->height);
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
