/*
 * Exercises the project file's XML code at three depths: one clip's settings block, the General
 * block and a whole project. The good input is not a stored sample but is written by the writer
 * itself; most failure cases then alter that text with F::replaced and compare what the reader
 * returns, logs and leaves out. The table-driven tests take their rows from the matching _data
 * slot, and the clip indexes in those rows refer to the fixture assets that threeClips uses in
 * order. LogCapture has to exist before the call whose messages are counted.
 */
#include "film/FilmStockHelper.h"
#include "media/MetadataManager.h"
#include "model/ProjectFileReader.h"
#include "model/ProjectFileWriter.h"
#include "model/XmlBlocks.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProjectFixtures.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/TestInstallation.h"

#include <QBuffer>
#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

using namespace Velora;
using namespace Velora::Test;

using F = ProjectFixtures;

namespace {

// Wraps the settings block in Root and puts an empty After element behind it, so that readBlock
// can tell whether the parser consumed exactly its own block. Auto formatting matters to the
// callers: a container element is followed by a line break, which is how a case can match the
// wheel "<Mid>\n" and not the histogram level "<Mid>0.500000</Mid>".
QByteArray blockOf(const ClipSettings& settings)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("Root"));
    XmlBlocks::writeClipSettings(xml, settings);
    xml.writeEmptyElement(QStringLiteral("After"));
    xml.writeEndElement();
    return bytes;
}

// Reads the block of a document made by blockOf; the reader must stand on what follows it.
std::unique_ptr<ClipSettings> readBlock(const QByteArray& document, bool* aligned)
{
    // Two steps down, into Root and then into ClipSettings, because parseClipSettings is called
    // with the reader already standing on the block's start element. The order inside the aligned
    // check matters too: the end element's name must be compared before readNextStartElement moves
    // the reader on to After. The result is null when the block is refused.
    QXmlStreamReader xml(document);
    xml.readNextStartElement();
    xml.readNextStartElement();
    std::unique_ptr<ClipSettings> settings(XmlBlocks::parseClipSettings(xml));
    *aligned = xml.isEndElement() && xml.name() == QLatin1String("ClipSettings") &&
               xml.readNextStartElement() && xml.name() == QLatin1String("After");
    return settings;
}

// Three clips: trimmed, linked to a preset, graded; the first is current.
QList<SequenceItem*> threeClips(const ShotListClips& clips)
{
    // The caller owns the returned clips and frees them with F::deleteClips. Later rows search the
    // saved text for values set here, such as start frame 10, end frame 60 and gamma 1.250000, so
    // changing one of them means changing those patterns as well.
    SequenceItem* trimmed = clips.newClip(0);
    trimmed->setStartingPoint(10);
    trimmed->setEndingPoint(60);
    SequenceItem* linked = clips.newClip(1, QUuid::createUuid().toByteArray());
    SequenceItem* graded = clips.newClip(2);
    ClipSettings* grade = graded->getSettings();
    grade->setSourceType(TestInstallation::LutProfile);
    grade->setStockName(FilmStockHelper::instance()->stocks().last());
    // The fractional values here, such as 0.75, 0.125 and 0.875, are exact in binary and fit in
    // six decimals. Text like 0.750000 therefore reads back as the identical number, and the round
    // trip can compare settings for equality.
    grade->setExposure(0.75f);
    grade->setKelvin(3200.0f);
    grade->setStockLUTAmount(40);
    grade->setGrainAmount(150);
    grade->setGrainScaleName(QStringLiteral("Super 16"));
    grade->setLow({0.25, -1.5});
    grade->setMid({0.5, 0.125});
    grade->setHigh({1.0, 3.0});
    grade->setLift(0.875f);
    grade->setGamma(1.25f);
    grade->setSaturation(1.5f);
    grade->setHistogramSliderData({0.125f, 0.5f, 0.75f});
    grade->setOriginal(true);
    return {trimmed, linked, graded};
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a slot with the one of the same
// name ending in _data. The slots share no members, so each test builds its own documents and
// clips.
class TestProjectFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, which suits them: the profile ids and
    // stock names they use come from this installation.
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's lookups log from the thread pool: they must end before the test's logger does.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void defaultBlockWritesAndReadsBack()
    {
        // Pins the text form as well as the values: reals carry six decimals and the flag is
        // written as 0. A writer and reader that changed format together would still pass the
        // comparison at the end, but not this search. The element doubles as the failure message,
        // so the missing one is named.
        const QByteArray block = blockOf(ClipSettings());
        for (const char* element :
             {"<ProfileID>825250895</ProfileID>", "<Exposure>0.000000</Exposure>",
              "<Kelvin>5600.000000</Kelvin>", "<Radius>0.000000</Radius>", "<Theta>0.000000</Theta>",
              "<Black>0.000000</Black>", "<Mid>0.500000</Mid>", "<White>1.000000</White>",
              "<Original>0</Original>"})
            QVERIFY2(block.contains(element), element);
        bool aligned = false;
        const auto settings = readBlock(block, &aligned);
        QVERIFY(settings);
        QVERIFY(aligned);
        QCOMPARE(*settings, ClipSettings());
    }

    // What the reader of the block clamps, defaults and refuses; it always ends on the block's end.
    void clipSettingsReader()
    {
        const QByteArray good = blockOf(ClipSettings());
        // One damaged variant of the good block. The pair from and to is applied first; endFrom
        // and endTo serve a case that renames an element and must rename its closing tag too, or
        // the XML would no longer be well formed.
        struct Case
        {
            const char* name;
            QByteArray from;
            QByteArray to;
            const char* message;                         // logged; null when none is expected
            std::function<void(ClipSettings&)> expected; // null: the block yields nothing
            QByteArray endFrom = QByteArray();
            QByteArray endTo = QByteArray();
        };
        // Three outcomes are covered. Numbers out of range are clamped without a message: kelvin
        // 20000 becomes 12000, grain 250 becomes 200 and saturation -1 becomes 0. An unknown
        // stock, a missing wheel or level, or an unreadable angle falls back to the default and
        // the block survives. A missing gamma, or a profile, exposure, kelvin, lift or original
        // value that is no finite number in C notation, refuses the block. The nested Extra
        // element checks that a whole unknown subtree is skipped.
        const QList<Case> cases = {
            {"kelvin above range", "<Kelvin>5600.000000", "<Kelvin>20000", nullptr,
             [](ClipSettings& s) { s.setKelvin(12000.0f); }},
            {"grain above range", "<GrainAmount>100", "<GrainAmount>250", nullptr,
             [](ClipSettings& s) { s.setGrainAmount(200); }},
            {"saturation below range", "<Saturation>1.000000", "<Saturation>-1", nullptr,
             [](ClipSettings& s) { s.setSaturation(0.0f); }},
            {"radius above range", "<Radius>0.000000", "<Radius>2", nullptr,
             [](ClipSettings& s) {
                 // The limit is expected in float precision: 1.05f widened to double is about
                 // 1.04999995, which is not the same double as 1.05. Only the low wheel changes,
                 // although the other wheels hold the same radius text, because the replacement
                 // touches the first match.
                 s.setLow({double(1.05f), 0.0});
             }},
            {"unknown stock", "<StockName>5207", "<StockName>ZZZZ", nullptr, [](ClipSettings&) {}},
            {"mid wheel missing", "<Mid>\n", "<Gone>\n", "Expectiog Mid Element, got:", [](ClipSettings&) {},
             "</Mid>\n", "</Gone>\n"},
            {"mid level missing", "<Mid>0.500000</Mid>", "", "Mid histogram reading error!",
             [](ClipSettings&) {}},
            {"unreadable theta", "<Theta>0.000000", "<Theta>north", "Theta reading error!",
             [](ClipSettings&) {}},
            {"exposure nan", "<Exposure>0.000000", "<Exposure>nan", "Exposure reading error!", nullptr},
            {"kelvin inf", "<Kelvin>5600.000000", "<Kelvin>inf", "Kelvin reading error!", nullptr},
            {"decimal comma", "<Lift>1.000000", "<Lift>1,000000", "Lift reading error!", nullptr},
            {"gamma missing", "<Gamma>1.000000</Gamma>", "", "Gamma reading error!", nullptr},
            {"profile not a number", "<ProfileID>825250895", "<ProfileID>OT01",
             "ProfileID reading to integer error!", nullptr},
            {"original not a number", "<Original>0", "<Original>no", "Original value reading error!",
             nullptr},
            {"extra element after original", "<Original>0</Original>",
             "<Original>1</Original><Extra><X/></Extra>", nullptr,
             [](ClipSettings& s) { s.setOriginal(true); }},
        };
        for (const Case& c : cases) {
            const QByteArray document = F::replaced(F::replaced(good, c.from, c.to), c.endFrom, c.endTo);
            // Catches a pattern that matches nothing, for example after a change of the writer's
            // format. Without it the case would quietly test the undamaged block.
            QVERIFY2(document != good, c.name);
            // Created anew per case, so the count below covers this block's messages alone.
            LogCapture log;
            bool aligned = false;
            const auto settings = readBlock(document, &aligned);
            QVERIFY2(aligned, c.name);
            if (c.message)
                QVERIFY2(log.count(QString::fromLatin1(c.message)) == 1, c.name);
            // An empty std::function converts to false, so this one comparison covers both
            // directions: a refused block must give null, and an accepted one must give settings.
            // It has to come before the pointer is dereferenced.
            QVERIFY2(bool(settings) == bool(c.expected), c.name);
            if (!settings)
                continue;
            // Starting from defaults and applying just the expected change makes the comparison
            // cover the other fields too: a damaged value must not disturb its neighbours.
            ClipSettings expected;
            c.expected(expected);
            QVERIFY2(*settings == expected, c.name);
        }
    }

    void truncatedBlockFailsInsteadOfReadingOn()
    {
        const QByteArray good = blockOf(ClipSettings());
        // The closing tag is 12 characters long, so the cut falls right behind it. The histogram
        // is complete, but the end of ClipSettings and of Root is gone.
        const QByteArray cut = good.left(good.indexOf("</Histogram>") + 12);
        QXmlStreamReader xml(cut);
        xml.readNextStartElement();
        xml.readNextStartElement();
        // The unique_ptr frees the settings should the parser return some after all. The error
        // checked next shows that the reader met the early end of the document, and did not merely
        // dislike a value.
        QVERIFY(!std::unique_ptr<ClipSettings>(XmlBlocks::parseClipSettings(xml)));
        QVERIFY(xml.hasError());
    }

    void unknownProfileIsNamedEscapedAndKept()
    {
        // In the file the camera model is escaped, so the parser hands over the plain text
        // <b>Rig</b>. The message is markup, as its <br /> shows, and must escape that text again;
        // hence one match for the escaped form below and none for the raw tag.
        const QByteArray block =
            F::replaced(F::replaced(blockOf(ClipSettings()), "<ProfileID>825250895",
                                    "<ProfileID>" + QByteArray::number(TestInstallation::UnknownProfile)),
                        "<CameraModel>", "<CameraModel>&lt;b&gt;Rig&lt;/b&gt; ");
        LogCapture log;
        bool aligned = false;
        const auto settings = readBlock(block, &aligned);
        QVERIFY(settings);
        // The unknown id is kept as read and not swapped for a default, so the settings still say
        // which profile they were made with.
        QCOMPARE(settings->getSourceType(), TestInstallation::UnknownProfile);
        QCOMPARE(log.count(QStringLiteral("The &lt;b&gt;Rig&lt;/b&gt; ")), 1);
        QCOMPARE(log.count(QStringLiteral("profile is not installed on your system.<br /><br />")), 1);
        QCOMPARE(log.count(QStringLiteral("<b>Rig")), 0);

        // Reading tolerates an unknown profile, but writing does not: the call returns false and
        // logs the reason, and a caller has to check that result.
        QByteArray bytes;
        QXmlStreamWriter xml(&bytes);
        QVERIFY(!XmlBlocks::writeClipSettings(xml, *settings));
        QCOMPARE(log.count(QStringLiteral("Error while writing profile ID.")), 1);
    }

    void generalReader_data()
    {
        // The rows separate missing from unreadable. A FileVersion that is absent is logged and
        // the block still counts as read, whereas one that is present but holds "one" or "inf"
        // fails it. An empty message means that the log is not checked.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("message");
        const QByteArray full =
            "<General><FileVersion>1.0</FileVersion><StandaloneVersion>1.02.30</StandaloneVersion>"
            "<HostOS>Debian</HostOS></General>";
        QTest::newRow("complete") << full << true << QString();
        // The pattern ends in "<" so that it can match just the file version: the standalone
        // version 1.02.30 also begins with 1.0.
        QTest::newRow("version not a number")
            << F::replaced(full, "1.0<", "one<") << false << QStringLiteral("File Version reading error!");
        QTest::newRow("version inf") << F::replaced(full, "1.0<", "inf<") << false
                                     << QStringLiteral("File Version reading error!");
        QTest::newRow("host missing") << F::replaced(full, "<HostOS>Debian</HostOS>", "") << true
                                      << QStringLiteral("Host OS reading error!");
        QTest::newRow("version missing") << QByteArray("<General><Other/></General>") << true
                                         << QStringLiteral("File Version reading error!");
        QTest::newRow("not the block")
            << QByteArray("<Generic/>") << false << QStringLiteral("Error while parsing General group");
    }

    void generalReader()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, read);
        QFETCH(QString, message);
        LogCapture log;
        QXmlStreamReader xml(document);
        // readGeneral is called with the reader on the block's start element. After a successful
        // read it must stand on the end of General, so that the caller's next step reaches the
        // following block; after a failure the position is not checked.
        xml.readNextStartElement();
        GeneralBlock general;
        QCOMPARE(XmlBlocks::readGeneral(xml, &general), read);
        if (!message.isEmpty())
            QCOMPARE(log.count(message), 1);
        if (read)
            QVERIFY(xml.isEndElement() && xml.name() == QLatin1String("General"));
    }

    void threeClipsRoundTrip()
    {
        const ShotListClips clips;
        const QList<SequenceItem*> items = threeClips(clips);
        const QByteArray saved = F::projectOf(items);
        // Fixes the declaration, the line breaks and the indent of four spaces, on which text
        // patterns in other tests rely.
        QVERIFY(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n    <General>"));
        QVERIFY(saved.contains("<SequenceItems timeline=\"0\" total-items=\"3\">"));

        // German writes 0.75 as 0,75. Reading the file and saving it again under that default
        // locale must give the same values and the same bytes, so neither direction may follow the
        // user's locale.
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(locale);
            QBuffer buffer;
            buffer.setData(saved);
            buffer.open(QIODevice::ReadOnly);
            ProjectFileReader reader;
            QVERIFY(reader.read(&buffer));
            QCOMPARE(reader.fileVersion(), 1.0f);
            const QList<SequenceItem*>& read = reader.items();
            QCOMPARE(read.size(), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(read[i]->getUuid(), items[i]->getUuid());
                QCOMPARE(read[i]->getAsset()->id, items[i]->getAsset()->id);
                QCOMPARE(read[i]->getStartingPoint(), items[i]->getStartingPoint());
                QCOMPARE(read[i]->getEndingPoint(), items[i]->getEndingPoint());
                QCOMPARE(read[i]->getPresetUUID(), items[i]->getPresetUUID());
                QCOMPARE(*read[i]->getSettings(), *items[i]->getSettings());
            }
            // The first clip was current and stays first: the file reads back byte for byte.
            QCOMPARE(F::projectOf(read), saved);
        }
        // The default locale is global to the process, so it is set to C for the tests that
        // follow.
        QLocale::setDefault(QLocale::c());
        F::deleteClips(items);
    }

    // Project-level reading: what drops one clip and what fails the whole file.
    void projectReader_data()
    {
        // The columns are the document, the result of read(), the clips that survive, messages
        // that must appear at least once, and the paths reported as left out. The fixture clips
        // are deleted once their text is saved, since the rows need nothing but that text.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QList<int>>("clips"); // indexes of the fixture clips read, in order
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("leftOut");
        const ShotListClips clips;
        const QList<SequenceItem*> items = threeClips(clips);
        const QByteArray good = F::projectOf(items);
        F::deleteClips(items);
        const QList<int> all{0, 1, 2};

        QTest::newRow("complete") << good << true << all << QStringList() << QStringList();
        // A project that lists no clips is valid. Compare the row where clips are listed but none
        // can be read, which fails.
        QTest::newRow("empty list") << F::projectOf({}) << true << QList<int>() << QStringList()
                                    << QStringList();
        // The last argument picks the match, counted from 0. Clip 0 starts at frame 10, so the
        // first "<StartFrame>0" belongs to clip 1, and clips 0 and 2 remain.
        QTest::newRow("start frame missing")
            << F::replaced(good, "<StartFrame>0</StartFrame>", "", 0) << true << QList<int>{0, 2}
            << QStringList{"StartFrame reading error!", "Could not read sequence item, skiping current"}
            << QStringList();
        // Swaps the two elements in two steps: the end frame is turned into a second start frame
        // of 10, then the first of the two becomes the end frame 60. The values are intact, yet
        // clip 0 is dropped because the reader expects the start first.
        QTest::newRow("frames out of order")
            << F::replaced(F::replaced(good, "<EndFrame>60</EndFrame>", "<StartFrame>10</StartFrame>"),
                           "<StartFrame>10</StartFrame>", "<EndFrame>60</EndFrame>")
            << true << QList<int>{1, 2} << QStringList{"StartFrame reading error!"} << QStringList();
        QTest::newRow("start frame not a number")
            << F::replaced(good, "<StartFrame>10<", "<StartFrame>ten<") << true << QList<int>{1, 2}
            << QStringList{"Start frame reading error!"} << QStringList();
        // Gamma 1.25 occurs in the graded clip alone. Unlike a bad frame number, unreadable
        // settings do not cost the clip: it stays with default settings.
        QTest::newRow("settings unreadable")
            << F::replaced(good, "<Gamma>1.250000</Gamma>", "") << true << all
            << QStringList{"Couldn't load settings from file. Setting default settings"} << QStringList();
        QTest::newRow("position missing")
            << F::replaced(good, " position=\"1\"", "") << true << QList<int>{0, 2}
            << QStringList{"Current item position reading error!"} << QStringList();
        // Positions 0, 1 and 2 become 9, 0 and -1. Sorted upwards that gives clips 2, 1, 0, so a
        // position is just a sort key: gaps and negative numbers are accepted, while a missing one
        // drops the clip.
        QTest::newRow("positions reversed")
            << F::replaced(F::replaced(F::replaced(good, "position=\"0\"", "position=\"9\""),
                                       "position=\"1\"", "position=\"0\""),
                           "position=\"2\"", "position=\"-1\"")
            << true << QList<int>{2, 1, 0} << QStringList() << QStringList();
        // A count that disagrees with the clips is damage: every clip listed is read.
        const QStringList damaged{"does not match the 3 clips listed"};
        QTest::newRow("total one more") << F::replaced(good, "total-items=\"3\"", "total-items=\"4\"") << true
                                        << all << damaged << QStringList();
        QTest::newRow("total one less") << F::replaced(good, "total-items=\"3\"", "total-items=\"2\"") << true
                                        << all << damaged << QStringList();
        QTest::newRow("total zero") << F::replaced(good, "total-items=\"3\"", "total-items=\"0\"") << true
                                    << all << damaged << QStringList();
        QTest::newRow("total negative") << F::replaced(good, "total-items=\"3\"", "total-items=\"-1\"")
                                        << true << all << damaged << QStringList();
        QTest::newRow("total huge") << F::replaced(good, "total-items=\"3\"", "total-items=\"2147483647\"")
                                    << true << all << damaged << QStringList();
        // A count that is no number fails the whole file, in contrast to the rows above, where a
        // readable but wrong count is merely reported.
        QTest::newRow("total nan") << F::replaced(good, "total-items=\"3\"", "total-items=\"nan\"") << false
                                   << QList<int>() << QStringList{"total items number reading error!"}
                                   << QStringList();
        QTest::newRow("timeline missing") << F::replaced(good, " timeline=\"0\"", "") << false << QList<int>()
                                          << QStringList{"Timeline mode reading error!"} << QStringList();
        // QByteArray::replace changes all matches, and "AssetPath>" occurs in opening and closing
        // tags alike, so the XML stays well formed while the three clips lose their path. With no
        // clip left the read fails.
        QTest::newRow("no clip readable")
            << QByteArray(good).replace("AssetPath>", "Path>") << false << QList<int>()
            << QStringList{"AssetPath reading error!", "Error while reading through project file"}
            << QStringList();
        QTest::newRow("not a project") << QByteArray("<Presets><SequenceItems/></Presets>") << false
                                       << QList<int>() << QStringList{"Parser Error (line:"} << QStringList();
        QTest::newRow("not xml") << QByteArray("VLPF\x01\x02") << false << QList<int>()
                                 << QStringList{"Parser Error (line:1 - col:"} << QStringList();
        // A path with a character that XML cannot hold leaves that clip out, named, and no other.
        const QString second = clips.asset(1)->path;
        // The reported path shows U+FFFD in place of what could not be held, so the user can still
        // recognise the file.
        const QString unreadable = second + QChar(QChar::ReplacementCharacter);
        const QStringList named{"Left out a clip whose path XML cannot hold:"};
        // Puts the bytes at the end of the path of clip 1, the second match. That is why the rows
        // built on it expect clips 0 and 2 when the path is refused.
        const auto damagedPath = [&good](const QByteArray& bytes) {
            return F::replaced(good, "</AssetPath>", bytes + "</AssetPath>", 1);
        };
        QTest::newRow("path with U+FFFE")
            << damagedPath("\xEF\xBF\xBE") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        QTest::newRow("path with U+FFFF")
            << damagedPath("\xEF\xBF\xBF") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        QTest::newRow("path with a bell")
            << damagedPath("\x07") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        // No valid sequence starts with its first two bytes: each byte is one replacement.
        QTest::newRow("path with a surrogate")
            << damagedPath("\xED\xA0\x80") << true << QList<int>{0, 2} << named
            << QStringList{second + QString(3, QChar(QChar::ReplacementCharacter))};
        // The byte is judged by the document's encoding. In the last row the same 0xFF stands in a
        // file declared as Latin-1, where it is an ordinary character, and no clip is lost.
        QTest::newRow("path with a byte no UTF-8 has")
            << damagedPath("\xFF") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        // A character reference is plain ASCII in the file, so looking at the bytes alone would
        // not find it; what it refers to has to be examined as well.
        QTest::newRow("path with a reference to U+FFFE")
            << damagedPath("&#xFFFE;") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        QTest::newRow("path with a decimal reference to a control character")
            << damagedPath("&#1;") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        // The value needs more than 32 bits: 0x110000000 is 4563402752, while 32 bits end at
        // 4294967295. A reference must be refused even when its number overflows such a type.
        QTest::newRow("path with a reference past the last character")
            << damagedPath("&#x110000000;") << true << QList<int>{0, 2} << named << QStringList{unreadable};
        // Damages clip 2 as well, with a different character. The paths are expected in the order
        // of the clips in the file.
        QTest::newRow("two damaged paths")
            << F::replaced(damagedPath("\xEF\xBF\xBE"), "</AssetPath>", "\x01</AssetPath>", 2) << true
            << QList<int>{0} << named << QStringList{unreadable, clips.asset(2)->path + QChar(0xFFFD)};
        // The marker is a character the document does not hold: a clip whose path has the first
        // private-use character is not taken for a damaged one.
        QTest::newRow("private use beside a damaged path")
            << F::replaced(damagedPath("\xEF\xBF\xBF"), "</AssetPath>", "\xEE\x80\x80</AssetPath>", 0) << true
            << QList<int>{0, 2} << named << QStringList{unreadable};
        // Characters Qt's parser takes are read as they are, and damage outside a path costs no clip.
        QTest::newRow("path with U+FDD0")
            << damagedPath("\xEF\xB7\x90") << true << all << QStringList() << QStringList();
        // The same bytes that cost a clip inside its path are harmless in HostOS: the three clips
        // are read and nothing is reported as left out.
        QTest::newRow("damage outside the paths") << F::replaced(good, "</HostOS>", "\xEF\xBF\xBE</HostOS>")
                                                  << true << all << QStringList() << QStringList();
        // A document in another encoding is not read as UTF-8.
        QTest::newRow("declared Latin-1")
            << F::replaced(damagedPath("\xFF"), "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"") << true
            << all << QStringList() << QStringList();
    }

    void projectReader()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, read);
        QFETCH(QList<int>, clips);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, leftOut);
        // The same assets, so the clips' asset ids tell them apart.
        const ShotListClips fixture;
        LogCapture log;
        QBuffer buffer(&document);
        buffer.open(QIODevice::ReadOnly);
        ProjectFileReader reader;
        QCOMPARE(reader.read(&buffer), read);
        // Checked before the early return below, so a failed read is held to its list of left-out
        // paths too.
        QCOMPARE(reader.leftOutPaths(), leftOut);
        // At least one, not exactly one, because the same message may be logged for several clips,
        // as when none of the three has a path.
        for (const QString& message : messages)
            QVERIFY2(log.count(message) >= 1, qPrintable(message));
        if (!read)
            return;
        // Translates the clips read back into fixture indexes. Ids are compared and not paths,
        // because some rows alter the path of a clip that is still read. A clip with an unknown id
        // adds no index, so the comparison would fail on it.
        QList<int> order;
        for (const SequenceItem* item : reader.items()) {
            for (int i = 0; i < 3; ++i) {
                if (item->getAsset()->id == fixture.asset(i)->id)
                    order.append(i);
            }
        }
        QCOMPARE(order, clips);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included here as well.
QTEST_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
