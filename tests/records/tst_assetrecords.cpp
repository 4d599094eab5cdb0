/*
 * Checks that an asset record survives its stream form and copying, that its shown sizes follow
 * rotation and pixel shape, and that a sequence item keeps its identity and frame count. One
 * helper fills a record with known values and another turns a record into bytes, so a whole record
 * can be compared as bytes instead of field by field. Qt Test calls each slot by itself, and runs
 * a slot with a matching _data slot once for each row of that table. The tests build their own
 * records and share nothing, so they can run in any order.
 */
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QTest>

using namespace Velora;

namespace {

// Writes the record with the stream version fixed by the record itself, so the bytes do not change
// with the default of the Qt in use. Whoever reads them back has to set the same version before
// the first >>.
QByteArray streamed(const AssetMetadata& asset)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version has to be set before the record is written: it decides how Qt types are encoded,
    // and bytes already in the buffer are not encoded again.
    out.setVersion(AssetMetadata::StreamVersion);
    out << asset;
    return bytes;
}

// Gives the fields distinctive values, so that one skipped or swapped in the stream or in a copy
// shows up in a comparison.
AssetMetadata sampleAsset()
{
    AssetMetadata a;
    a.id = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    a.name = "clip.mov";
    a.path = "/media/clip.mov";
    a.modified = "2026-12-15 10:11:12";
    a.duration = 4000;
    a.stride = 3840;
    a.width = 1920;
    a.height = 1080;
    a.bytesPerTexel = 2;
    a.frames = 100;
    a.fpsNumerator = 25;
    a.fpsDenominator = 1;
    // Stride times height, 4147200 bytes, with the stride being 1920 texels of 2 bytes. The copy
    // test leaves this number in place on purpose-sized records to see it worked out anew.
    a.frameBytes = 3840 * 1080;
    a.bitrate = 8000000;
    a.colorRange = 2;
    a.hasAudio = true;
    // Not exact in binary, but a float widened to the stream's double and narrowed again gives the
    // same float.
    a.audioStart = 21.333f;
    a.audioFrames = 188;
    a.sampleRate = 48000;
    a.channels = 2;
    a.bitsPerSample = 16;
    a.valid = false;
    a.colorMatrix = 6;
    a.rotation = 270;
    // With 1920 stored columns this aspect gives 1920 * 64 / 45 = 2730.67, so the display width
    // also shows the rounding.
    a.pixelAspectNumerator = 64;
    a.pixelAspectDenominator = 45;
    a.interlaceMode = 3;
    return a;
}

} // namespace

class TestAssetRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultRecordStreamBytesArePinned()
    {
        // name, path, id: null (length 0xFFFFFFFF); then the integers and flags in order,
        // audioStart as the double -1.0, then the colour matrix (BT.709), the rotation, the pixel
        // aspect (1:1), the interlace mode (progressive) and last the revision of the fields'
        // meaning.
        const QByteArray expected = QByteArray::fromHex("ffffffff"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "00000000"
                                                        "00000000"
                                                        "00000001"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "00000000"
                                                        "00000000"
                                                        "00000004"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "00000001"
                                                        "00"
                                                        "bff0000000000000"
                                                        "00000000"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "ffffffff"
                                                        "01"
                                                        "00000001"
                                                        "00000000"
                                                        "00000001"
                                                        "00000001"
                                                        "00000002"
                                                        "00000002");
        // Compared as hex so that a failure prints readable digits.
        QCOMPARE(streamed(AssetMetadata()).toHex(), expected.toHex());
    }

    // The last form of the record ended with a variable rate's average rate (0/1 for none), and
    // counted such clips at another rate: it reads as damaged, so the cache decodes it again.
    void aRecordOfAnotherRevisionDoesNotRead_data()
    {
        QTest::addColumn<QByteArray>("ending");
        // Eight bytes take the place of the four of the revision, so where a current record holds
        // 00000002 the reader meets 00000000.
        QTest::newRow("the last form") << QByteArray::fromHex("0000000000000001");
        QTest::newRow("a later revision") << QByteArray::fromHex("00000003");
        // With nothing appended the data ends where the revision should start, so the stream runs
        // out while it is read.
        QTest::newRow("no revision") << QByteArray();
    }
    void aRecordOfAnotherRevisionDoesNotRead()
    {
        QFETCH(QByteArray, ending);
        QByteArray bytes = streamed(sampleAsset());
        // The revision is the last 32-bit value of the record, so cutting four bytes leaves the
        // fields before it whole.
        bytes.chop(4);
        bytes += ending;
        AssetMetadata back;
        QDataStream in(bytes);
        in.setVersion(AssetMetadata::StreamVersion);
        in >> back;
        // Any status but Ok will do: running out of data and a refused revision both count as a
        // record that does not read.
        QVERIFY(in.status() != QDataStream::Ok);
    }

    void recordsStreamBackEqual()
    {
        const AssetMetadata source = sampleAsset();
        const QByteArray bytes = streamed(source);
        AssetMetadata back;
        QDataStream in(bytes);
        in.setVersion(AssetMetadata::StreamVersion);
        in >> back;
        QCOMPARE(in.status(), QDataStream::Ok);
        // Streaming the result again compares every streamed field at once; the checks below name
        // single values so that a failure is easier to place.
        QCOMPARE(streamed(back), bytes);
        QCOMPARE(back.audioStart, 21.333f);
        QCOMPARE(back.valid, false);
        QCOMPARE(back.rotation, 270u);
        // 2730.67 is rounded up to 2731. The sample is rotated by 270 degrees, yet the width stays
        // the longer side: this size is the one before the turn.
        QCOMPARE(back.displaySize(), QSize(2731, 1080));
        QCOMPARE(back.interlaceMode, 3u);
        // A record read from a stream starts with no work pending and no picture.
        QVERIFY(!back.queued && !back.filled && !back.thumbnail());
    }

    void copyCorrectsCodedHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("copiedHeight");
        // 1088 is 1080 rounded up to a multiple of 16, the block size many codecs code in. The
        // next row shows that the height alone does not trigger the correction: at a width of 1440
        // it is kept.
        QTest::newRow("1920x1088") << 1920 << 1088 << 1080;
        QTest::newRow("1440x1088 kept") << 1440 << 1088 << 1088;
        QTest::newRow("1920x1080 kept") << 1920 << 1080 << 1080;
    }
    void copyCorrectsCodedHeight()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, copiedHeight);
        AssetMetadata a = sampleAsset();
        a.width = width;
        a.height = height;
        // Only the stride is adapted here; frameBytes still holds the sample's 3840 * 1080. For
        // 1440x1088 the copy must come to 2880 * 1088 = 3133440, so it cannot simply take the
        // number over.
        a.stride = width * 2;
        const AssetMetadata copy(a);
        QCOMPARE(copy.height, copiedHeight);
        QCOMPARE(copy.frameBytes, copy.stride * copiedHeight);
        QCOMPARE(copy.path, a.path);
        QCOMPARE(copy.id, a.id);
    }

    void copiesOwnTheirThumbnails()
    {
        AssetMetadata a = sampleAsset();
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        a.setThumbnail(image);
        {
            const AssetMetadata copy(a);
            // Different pointers with equal pictures: each record has its own image object, so
            // destroying one leaves the other's in place.
            QVERIFY(copy.thumbnail() && copy.thumbnail() != a.thumbnail());
            QCOMPARE(*copy.thumbnail(), *a.thumbnail());
            AssetMetadata assigned;
            assigned = a;
            QVERIFY(assigned.thumbnail() && assigned.thumbnail() != a.thumbnail());
            // An assignment that dropped its own picture before copying the source's would end up
            // with none here.
            assigned = assigned;
            QVERIFY(assigned.thumbnail());
        }
        // The copies went out of scope with the block above. The source's picture must still be
        // readable, which it would not be if they had shared and deleted it.
        QCOMPARE(a.thumbnail()->pixelColor(0, 0), QColor(Qt::red));
        // The outer braces matter: with parentheses this line would declare a function instead of
        // a record.
        const AssetMetadata noThumbnail{AssetMetadata()};
        QVERIFY(!noThumbnail.thumbnail());
    }

    // A 1280 x 720 record and a 4 x 2 picture marked at its top-left corner, turned upright.
    void shownSizeAndUprightPicture_data()
    {
        QTest::addColumn<uint32_t>("rotation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("marked");
        QTest::newRow("upright") << 0u << QSize(1280, 720) << QPoint(0, 0);
        // The 4 x 2 picture becomes 2 x 4 when turned clockwise, which takes the top-left pixel to
        // the top-right corner, x = 1, y = 0.
        QTest::newRow("quarter turn") << 90u << QSize(720, 1280) << QPoint(1, 0);
        QTest::newRow("half turn") << 180u << QSize(1280, 720) << QPoint(3, 1);
        QTest::newRow("three quarters") << 270u << QSize(720, 1280) << QPoint(0, 3);
        // An angle that is no multiple of 90 leaves both the size and the picture as stored.
        QTest::newRow("not a quarter turn") << 45u << QSize(1280, 720) << QPoint(0, 0);
    }
    void shownSizeAndUprightPicture()
    {
        QFETCH(uint32_t, rotation);
        QFETCH(QSize, shown);
        QFETCH(QPoint, marked);
        AssetMetadata a;
        a.width = 1280;
        a.height = 720;
        a.rotation = rotation;
        QCOMPARE(a.shownSize(), shown);
        // The record's own size is the stored one, whatever the rotation.
        QVERIFY(a.isOwnSize(QSize(1280, 720)));
        QImage stored(4, 2, QImage::Format_RGB32);
        stored.fill(Qt::black);
        stored.setPixelColor(0, 0, Qt::white);
        const QImage turned = a.upright(stored);
        // The expected shape follows the row's shown size: portrait there means the picture's
        // sides were swapped as well.
        QCOMPARE(turned.size(), shown.width() < shown.height() ? QSize(2, 4) : QSize(4, 2));
        QCOMPARE(turned.pixelColor(marked), QColor(Qt::white));
        QCOMPARE(turned.format(), stored.format());
    }

    // Pixels that are not square: the width is shown at the display aspect, the height as
    // stored; only the stored size (an odd side one longer) keeps the stored pixels.
    void displaySizeOfPixelShapes_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("aspect");
        QTest::addColumn<uint32_t>("rotation");
        QTest::addColumn<QSize>("shown");
        // The width is scaled by the pixel aspect: 720 * 64 / 45 = 1024. Likewise 720 * 8 / 9 =
        // 640 for the narrow pixels.
        QTest::newRow("16:9 PAL") << QSize(720, 576) << QSize(64, 45) << 0u << QSize(1024, 576);
        QTest::newRow("4:3 PAL") << QSize(720, 576) << QSize(16, 15) << 0u << QSize(768, 576);
        QTest::newRow("4:3 NTSC, narrow pixels") << QSize(720, 480) << QSize(8, 9) << 0u << QSize(640, 480);
        QTest::newRow("HDV") << QSize(1440, 1080) << QSize(4, 3) << 0u << QSize(1920, 1080);
        QTest::newRow("HDV turned") << QSize(1440, 1080) << QSize(4, 3) << 90u << QSize(1080, 1920);
        // An aspect of 0/0 counts as square pixels and must not lead to a division by zero.
        QTest::newRow("no aspect given") << QSize(720, 576) << QSize(0, 0) << 0u << QSize(720, 576);
    }
    void displaySizeOfPixelShapes()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, aspect);
        QFETCH(uint32_t, rotation);
        QFETCH(QSize, shown);
        AssetMetadata a;
        a.width = stored.width();
        a.height = stored.height();
        a.pixelAspectNumerator = uint32_t(aspect.width());
        a.pixelAspectDenominator = uint32_t(aspect.height());
        a.rotation = rotation;
        QCOMPARE(a.shownSize(), shown);
        // The display size is taken before the turn, so the sides of the turned row are swapped
        // back.
        QCOMPARE(a.displaySize(), rotation ? shown.transposed() : shown);
        QVERIFY(a.isOwnSize(stored));
        // The second half is for the row without an aspect, where the display size and the stored
        // size are the same.
        QVERIFY(!a.isOwnSize(a.displaySize()) || !a.hasNonSquarePixels());
        QVERIFY(!a.isOwnSize(stored + QSize(1, 0)));
        // Makes the width odd, for example 721; then a picture 722 wide still counts as the
        // record's own size.
        a.width += 1;
        QVERIFY(a.isOwnSize(QSize(a.width + 1, a.height)));
    }

    void debugOutput()
    {
        QString text;
        // The temporary QDebug is gone at the end of this statement, so all its output is in the
        // text before the checks.
        QDebug(&text) << sampleAsset();
        QVERIFY(text.contains("\nMetadata for clip named: \"clip.mov\""));
        QVERIFY(text.contains("\n\t\t\t\t   path: \"/media/clip.mov\""));
        QVERIFY(text.contains("\n\t\t\t\t\t ID: \"00112233445566778899aabbccddeeff\""));
        QVERIFY(text.contains("\n\t\t\t\t frames: 100"));
        QVERIFY(text.contains("\n\t\t\t\t    fps: 25"));
    }

    void sequenceItemUuid()
    {
        const SequenceItem fresh;
        QVERIFY(!fresh.getUuid().isNull());
        // Items made without an id each get one of their own, while a given id is kept, also by a
        // copy.
        QVERIFY(SequenceItem().getUuid() != fresh.getUuid());
        const QUuid given = QUuid::createUuid();
        const SequenceItem named(nullptr, nullptr, 0, 0, given);
        QCOMPARE(named.getUuid(), given);
        const SequenceItem copy(named);
        QCOMPARE(copy.getUuid(), given);
        QVERIFY(named.getPresetUUID().isEmpty());
    }

    void frameCount_data()
    {
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<uint>("frames");
        QTest::addColumn<int>("count");
        // The end is the first frame no longer shown: 0 to 250 is 250 frames, and 10 to 200
        // further down is 190.
        QTest::newRow("from the start") << 0u << 250u << 300u << 250;
        QTest::newRow("to the end") << 10u << 300u << 300u << 290;
        QTest::newRow("trimmed both") << 10u << 200u << 300u << 190;
        QTest::newRow("out point past the end") << 10u << 400u << 300u << 291;
        QTest::newRow("untrimmed") << 0u << 300u << 300u << 300;
    }
    void frameCount()
    {
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(uint, frames);
        QFETCH(int, count);
        AssetMetadata asset;
        asset.frames = frames;
        QCOMPARE(SequenceItem(&asset, nullptr, start, end).frameCount(), count);
    }

    void isUntrimmedClipOf()
    {
        AssetMetadata asset = sampleAsset();
        AssetMetadata other = sampleAsset();
        // The other fields equal those of the first asset, so a mismatch cannot come from the
        // length or the trims.
        other.id = QByteArray(16, '\x01');
        // Start 0 and end 100 cover the 100 frames of the sample; the next two lines move one end
        // by a single frame.
        QVERIFY(SequenceItem(&asset, nullptr, 0, 100).isUntrimmedClipOf(&asset));
        QVERIFY(!SequenceItem(&asset, nullptr, 1, 100).isUntrimmedClipOf(&asset));
        QVERIFY(!SequenceItem(&asset, nullptr, 0, 99).isUntrimmedClipOf(&asset));
        QVERIFY(!SequenceItem(&other, nullptr, 0, 100).isUntrimmedClipOf(&asset));
        QVERIFY(!SequenceItem(&asset, nullptr, 0, 100).isUntrimmedClipOf(nullptr));
    }
};

// Runs without a GUI application, which QImage does not need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAssetRecords)
#include "tst_assetrecords.moc"
