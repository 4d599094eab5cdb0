/*
 * Checks that preset groups survive being written and read back, and that damaged documents are
 * refused or partly read in a defined way. The round-trip tests build a group, write it to memory
 * and compare what the reader returns. The data-driven test derives most of its rows from one
 * sound document by small edits and states the expected outcome of each. Reads go through one
 * helper that gathers result, group and log, except where the images are needed too. The test
 * installation must be in place first, because settings name profiles that are looked up in it.
 */
#include "presets/PresetsFileReader.h"
#include "presets/PresetsFileWriter.h"
#include "records/ClipSettings.h"
#include "records/Preset.h"
#include "records/PresetGroup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestInstallation.h"
#include "tools/DataRootGenerator.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Keeps what a read leaves behind, so a test can inspect it after the reader, the buffer and the
// log capture are gone. Check ok before relying on the group.
struct ReadResult
{
    bool ok = false;
    std::unique_ptr<PresetGroup> group;
    int32_t highest = -1;
    QStringList log;
};

ReadResult readDocument(const QByteArray& document)
{
    // Created before the reader so that it hears every message of the read; the list has to be
    // taken before this object leaves scope.
    LogCapture capture;
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    PresetsFileReader reader;
    ReadResult result;
    result.ok = reader.read(&buffer);
    // takeGroup hands over ownership, so the group outlives the reader. The highest number can
    // still be asked for afterwards.
    result.group.reset(reader.takeGroup());
    result.highest = reader.highestPresetNumber();
    result.log = capture.messages();
    return result;
}

// A missing group and a null preset container both count as 0, so a comparison fails with numbers
// instead of crashing the test.
int presetCount(const PresetGroup* group)
{
    return group && group->getPresets() ? group->getPresets()->size() : 0;
}

// Works out the CRC-32 used by PNG chunks bit by bit, so a changed header can be given a matching
// checksum.
uint32_t crc32Of(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= uint8_t(byte);
        // The mask depends on the lowest bit: with 1, 0u - 1u wraps to 0xFFFFFFFF and the constant
        // is XORed in; with 0 the mask is 0 and only the shift remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The data-stream form of a real PNG whose header claims a picture of 60000 x 60000.
QByteArray hugeClaim()
{
    QByteArray bytes = PresetsFileWriter::encodeThumbnail(PresetFixtures::picture(1));
    // After the 4-byte marker: 8 signature bytes, length, "IHDR", width, height.
    const int ihdr = 4 + 8 + 4;
    // "IHDR" starts at 4 + 8 + 4 = 16, so the width lies at 20 and the height at 24, both
    // big-endian as PNG requires.
    qToBigEndian<quint32>(60000, bytes.data() + ihdr + 4);
    qToBigEndian<quint32>(60000, bytes.data() + ihdr + 8);
    // The checksum covers the type and 13 data bytes, offsets 16 to 32, and is stored at 33. Left
    // stale, it could get the picture refused for the checksum instead of the size.
    qToBigEndian<quint32>(crc32Of(bytes.mid(ihdr, 4 + 13)), bytes.data() + ihdr + 4 + 13);
    return bytes;
}

QByteArray profileElement(uint32_t profile)
{
    return "<ProfileID>" + QByteArray::number(profile) + "</ProfileID>";
}

// Puts the thumbnails just before the closing tag, so they follow the presets.
QByteArray withThumbnails(QByteArray document, const QByteArray& thumbnails)
{
    return ProjectFixtures::replaced(document, "</PresetGroup>", thumbnails + "</PresetGroup>");
}

// The data goes in as given, so callers encode it as Base64 first; an empty value makes an empty
// element.
QByteArray thumbnailElement(const QByteArray& uuid, const QByteArray& data)
{
    return "<Thumbnails total-items=\"1\"><Thumbnail><ThumbnailUUID>" + uuid +
           "</ThumbnailUUID><ThumbnailDATA>" + data + "</ThumbnailDATA></Thumbnail></Thumbnails>";
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after.
class TestPresetFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // If this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(TestInstallation::install()); }

    void groupFileRoundTrip()
    {
        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(7, QStringLiteral("My Looks"), 2));
        const QByteArray document = PresetFixtures::documentOf(group.get());
        // Pins the exact start of the text, including the line break and name before id.
        QVERIFY(document.startsWith(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetGroup name=\"My Looks\" id=\"7\">"));
        QVERIFY(document.contains("\n    <Presets total-items=\"2\">"));
        QVERIFY(!document.contains("Thumbnails"));
        ReadResult read = readDocument(document);
        QVERIFY(read.ok);
        QCOMPARE(read.group->getName(), QStringLiteral("My Looks"));
        QCOMPARE(read.group->getId(), 7);
        QCOMPARE(presetCount(read.group.get()), 2);
        QCOMPARE(read.highest, 2);
        // Presets are matched by UUID, so the order in which either group holds them does not
        // matter.
        for (const Preset* original : *group->getPresets()) {
            const Preset* copy = read.group->getPreset(original->getUuid());
            QVERIFY(copy);
            QCOMPARE(copy->getName(), original->getName());
            QCOMPARE(copy->getNumber(), original->getNumber());
            QVERIFY(*copy->getSettings() == *original->getSettings());
        }
    }

    void exportedThumbnailsRoundTrip()
    {
        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(1, QStringLiteral("Out"), 2));
        QHash<QByteArray, QImage> images;
        int seed = 0;
        // Each preset gets its own seed, so that swapped images would show up as a difference.
        for (const Preset* preset : *group->getPresets())
            images.insert(preset->getId(), PresetFixtures::picture(++seed));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The lookup holds the hash by reference, so the hash must outlive the writer.
        PresetsFileWriter writer([&images](const QByteArray& id) { return images.value(id); });
        QVERIFY(writer.writeGroupToFile(&buffer, group.get(), true));
        // Reopening moves the position back to the start; writing left it at the end.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        PresetsFileReader reader;
        QVERIFY(reader.read(&buffer));
        QVERIFY(reader.hasThumbnails());
        QCOMPARE(reader.thumbnails().size(), 2);
        // QImage equality includes the pixel format, so the image read is converted first. The
        // fixture's picture must itself be RGBA8888.
        for (auto it = images.cbegin(); it != images.cend(); ++it)
            QCOMPARE(reader.thumbnails().value(it.key()).convertToFormat(QImage::Format_RGBA8888),
                     it.value());
    }

    void examplePresetsLoad()
    {
        DataRootGenerator generator(TestEnvironment::scratchFolder(QStringLiteral("examples")));
        QVERIFY(generator.writeExamplePresets());
        ReadResult read =
            readDocument(PresetFixtures::readFile(generator.examplePresetsFolder() + "/examples.vlpreset"));
        QVERIFY(read.ok);
        QCOMPARE(read.group->getName(), QStringLiteral("Examples"));
        // One UUID in the list belongs to the default image and has no preset, so n UUIDs give n -
        // 1 presets.
        QCOMPARE(presetCount(read.group.get()), DataRootGenerator::exampleThumbnailUuids().size() - 1);
        QCOMPARE(read.highest, presetCount(read.group.get()));
    }

    void badInput_data()
    {
        // The preset count is compared only when ok is true, so failing rows just carry 0. An
        // empty message leaves the log unchecked.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("presets");
        QTest::addColumn<QString>("message");

        std::unique_ptr<PresetGroup> group(PresetFixtures::newGroup(3, QStringLiteral("Bad"), 3));
        const QByteArray good = PresetFixtures::documentOf(group.get());
        // These are the first two keys in the container's order, which need not be the order in
        // the document.
        const QByteArray firstUuid = group->getPresets()->cbegin().key().toByteArray();
        const QByteArray secondUuid = std::next(group->getPresets()->cbegin()).key().toByteArray();
        auto edit = [&good](const QByteArray& from, const QByteArray& to, int occurrence = 0) {
            return ProjectFixtures::replaced(good, from, to, occurrence);
        };

        QTest::newRow("sound") << good << true << 3 << QString();
        QTest::newRow("truncated") << good.left(good.size() / 2) << false << 0 << "Parser Error";
        // Opening and closing tags are both changed, so the XML stays well-formed and the row
        // tests the name alone: the reader accepts another root.
        QTest::newRow("wrong root") << edit("PresetGroup", "Project").replace("</PresetGroup>", "</Project>")
                                    << true << 3 << QString();
        QTest::newRow("no id") << edit(" id=\"3\"", "") << false << 0 << "total items number reading error!";
        QTest::newRow("id not a number")
            << edit(" id=\"3\"", " id=\"x\"") << false << 0 << "total items number reading error!";
        QTest::newRow("no name") << edit(" name=\"Bad\"", "") << false << 0 << "Preset group reading error!";
        // A bad field costs only its own preset: 2 of 3 remain and the read still succeeds.
        QTest::newRow("negative number")
            << edit("<PresetNumber>2</PresetNumber>", "<PresetNumber>-1</PresetNumber>") << true << 2
            << "Preset Number reading error!";
        // 4294967295 is above the int32_t maximum of 2147483647 and would become -1 if its bits
        // were taken as signed.
        QTest::newRow("number out of range")
            << edit("<PresetNumber>2</PresetNumber>", "<PresetNumber>4294967295</PresetNumber>") << true << 2
            << "Preset Number reading error!";
        QTest::newRow("missing name in the middle")
            << edit("<PresetName>Look 2</PresetName>", "") << true << 2 << "PresetName reading error!";
        QTest::newRow("null uuid") << edit(firstUuid, "{00000000-0000-0000-0000-000000000000}") << true << 2
                                   << "PresetUUID reading error!";
        QTest::newRow("not a uuid") << edit(firstUuid, "nonsense") << true << 2
                                    << "PresetUUID reading error!";
        // Two presets now share a UUID, and one of them is kept.
        QTest::newRow("duplicate uuid") << edit(secondUuid, firstUuid) << true << 2 << QString();
        QTest::newRow("unknown stock")
            << edit("<StockName>5207</StockName>", "<StockName>9999</StockName>") << true << 3 << QString();
        // Problems inside the settings are milder than a bad name, number or UUID: the preset
        // stays, so the count remains 3.
        QTest::newRow("unknown profile") << edit(profileElement(ClipSettings().getSourceType()),
                                                 profileElement(TestInstallation::UnknownProfile), 1)
                                         << true << 3 << "not installed";
        QTest::newRow("settings unreadable") << edit("<StockName>5207</StockName>", "") << true << 3
                                             << "Couldn't load settings from file. Setting default settings";
        // A count above the real 3 fails the whole read, while a count of 1 below stops after one
        // preset and succeeds.
        QTest::newRow("count larger") << edit("total-items=\"3\"", "total-items=\"1000000000\"") << false << 0
                                      << "Error while reading through preset file";
        QTest::newRow("count smaller")
            << edit("total-items=\"3\"", "total-items=\"1\"") << true << 1 << QString();
        QTest::newRow("count unreadable") << edit("total-items=\"3\"", "total-items=\"many\"") << false << 0
                                          << "total items number reading error!";
        // Unlike a bad preset, a bad thumbnail fails the whole document.
        QTest::newRow("thumbnail not an image")
            << withThumbnails(good, thumbnailElement(firstUuid, QByteArray("not an image").toBase64()))
            << false << 0 << "Preset Thumbnails from file could not be read.";
        QTest::newRow("thumbnail claims a huge size")
            << withThumbnails(good, thumbnailElement(firstUuid, hugeClaim().toBase64())) << false << 0
            << "Preset Thumbnails from file could not be read.";
        // The picture is valid here, so the UUID is the only thing left to object to.
        QTest::newRow("thumbnail with null uuid")
            << withThumbnails(good,
                              thumbnailElement(
                                  "{00000000-0000-0000-0000-000000000000}",
                                  PresetsFileWriter::encodeThumbnail(PresetFixtures::picture(2)).toBase64()))
            << false << 0 << "ThumbnailUUID reading error!";
        QTest::newRow("thumbnail without data") << withThumbnails(good, thumbnailElement(firstUuid, ""))
                                                << false << 0 << "Thumbnail data reading error!";

        std::unique_ptr<PresetGroup> large(PresetFixtures::newGroup(9, QStringLiteral("Large"), 10000));
        QTest::newRow("10000 presets")
            << PresetFixtures::documentOf(large.get()) << true << 10000 << QString();
    }

    void badInput()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, ok);
        QFETCH(int, presets);
        QFETCH(QString, message);
        // Stops a row whose fixture came out empty, which could otherwise pass as an expected
        // failure.
        QVERIFY(!document.isEmpty());
        const ReadResult read = readDocument(document);
        QCOMPARE(read.ok, ok);
        if (ok)
            QCOMPARE(presetCount(read.group.get()), presets);
        // The text may occur anywhere in any logged line; on a mismatch the whole log is printed.
        if (!message.isEmpty())
            QVERIFY2(read.log.filter(message).size() > 0, qPrintable(read.log.join('\n')));
    }

    void writerRefusesNothingToWrite()
    {
        PresetsFileWriter writer;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // A missing group is refused even with an open device, and so is a call with neither.
        QVERIFY(!writer.writeGroupToFile(&buffer, nullptr, false));
        QVERIFY(!writer.writeGroupToFile(nullptr, nullptr, false));
    }
};

// QImage needs no GUI application, so a core one is enough. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPresetFiles)
#include "tst_presetfiles.moc"
