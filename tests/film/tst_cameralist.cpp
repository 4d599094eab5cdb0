/*
 * Checks how CameraListHelper picks, parses and serves the camera catalogue, using small data
 * roots written for each case. A test writes its files through the Fixture's generator, constructs
 * the helper on that folder, which settles the path, and calls load() before it expects
 * manufacturers or profiles. Files have to be in place before the helper is constructed, or it has
 * no path to open. Results are checked in two forms: the manufacturer tree, flattened by namesOf,
 * and the lookup by the number made from a profile's id.
 */
#include "film/CameraListHelper.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Velora;
using Velora::Test::TestEnvironment;
using Defect = DataRootGenerator::CatalogueDefect;

Q_DECLARE_METATYPE(DataRootGenerator::CatalogueDefect)

namespace {

// A fresh data root in a scratch folder per test row.
struct Fixture
{
    // Starts from an empty Resources folder. Files left by an earlier run would compete in the
    // version search, and QFile::link fails when the link's name is already taken.
    explicit Fixture(const QString& name)
        : folder(TestEnvironment::scratchFolder(QStringLiteral("cameralist/") + name)), generator(folder)
    {
        QDir(generator.dataRoot()).removeRecursively();
        QDir().mkpath(generator.resourcesFolder());
    }
    QString resources() const { return generator.resourcesFolder() + QLatin1Char('/'); }

    // Must stay declared before generator: members are initialised in declaration order, and the
    // generator is built from this string.
    QString folder;
    DataRootGenerator generator;
};

FilmDataFormulas::Profile profile(const char* manufacturer, const char* model, const char* id)
{
    return {manufacturer, model, "M1", "A:B",     id,
            "bin",        "tin", id,   {1, 1, 1}, FilmDataFormulas::Profile::Luts};
}

// Flattens the tree into one "manufacturer/model/profile" entry per profile, in stored order, so a
// single comparison covers names, nesting and order. After a failed load the list is empty, but
// manufacturers() must still point at something.
QStringList namesOf(const CameraListHelper& catalogue)
{
    QStringList names;
    for (const auto& manufacturer : *catalogue.manufacturers()) {
        for (const auto& model : manufacturer.models) {
            for (const auto& p : model.profiles)
                names << QString::fromStdString(manufacturer.name + "/" + model.name + "/" + p.name);
        }
    }
    return names;
}

} // namespace

// Qt Test runs a slot once per row of its _data partner. A failing QVERIFY or QCOMPARE leaves the
// slot at once, so later steps can build on earlier ones.
class TestCameraList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newestVersionWins_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("10 over 2") << QStringList{"cameraList_v002.xml", "cameraList_v010.xml"}
                                   << "cameraList_v010.xml";
        // abc gives version 0 and 001 gives 1, so v001 wins although vabc sorts later by name.
        QTest::newRow("letters count as 0")
            << QStringList{"cameraList_vabc.xml", "cameraList_v001.xml"} << "cameraList_v001.xml";
        // Version 0 still has to beat having found nothing, so the search can't start at 0 and
        // accept just greater numbers.
        QTest::newRow("only letters") << QStringList{"cameraList_vabc.xml"} << "cameraList_vabc.xml";
        // Equal versions: the first in name order, whatever the file system lists first.
        QTest::newRow("tie") << QStringList{"cameraList_v003x.xml", "cameraList_v003.xml"}
                             << "cameraList_v003.xml";
        QTest::newRow("other names ignored")
            << QStringList{"cameraList_v001.xml", "cameraList_v900.txt", "CameraList_v5.json"}
            << "cameraList_v001.xml";
        QTest::newRow("none") << QStringList{"cameras.xml"} << "";
    }
    void newestVersionWins()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        Fixture f(QTest::currentDataTag());
        for (const QString& name : files)
            QVERIFY(f.generator.writeFile("Resources/" + name, "x"));
        // Neither a folder nor a symbolic link counts, whatever its version.
        QVERIFY(QDir().mkpath(f.resources() + "cameraList_v999.xml"));
        // Both decoys carry higher numbers than the files of any row, so counting either would
        // change the result. The link's target exists, which leaves being a link as the reason to
        // skip it.
        QVERIFY(QFile::link(f.resources() + files.first(), f.resources() + "cameraList_v998.xml"));
        // Has to come before the constructor, which prints the message. Qt fails a test whose
        // expected message never arrives, so this also checks that it is printed when nothing
        // matches.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^using Camera profile file:"));
        const CameraListHelper catalogue(f.resources());
        QCOMPARE(catalogue.path(), chosen.isEmpty() ? QString() : f.resources() + chosen);
    }

    void readsTheInstalledCatalogue()
    {
        Fixture f("installed");
        QVERIFY(f.generator.writeCatalogue());
        CameraListHelper catalogue(f.resources());
        // Construction just locates the file. Until load() runs, even an id that is in the
        // catalogue gives null.
        QVERIFY(!catalogue.isLoaded());
        QCOMPARE(catalogue.getProfile(0x3130544F), nullptr);
        QVERIFY(catalogue.load());
        QVERIFY(catalogue.isLoaded());
        QCOMPARE(namesOf(catalogue), (QStringList{"Default/Default/OT01", "Lumetra/LX-2/Lumetra Log",
                                                  "Lumetra/LX-2/Lumetra Rec709"}));

        // The number is the id's four characters with the first in the lowest byte: O is 0x4F, T
        // is 0x54, 0 is 0x30 and 1 is 0x31, giving 0x3130544F.
        const ProfileInfo* info = catalogue.getProfile(0x3130544F);
        QVERIFY(info);
        // The same address, not merely equal contents: the lookup hands out the object owned by
        // the tree, so callers must not delete it.
        QCOMPARE(info, catalogue.manufacturers()->front().models.front().profiles.front().info.get());
        QCOMPARE(info->manufacturer, "Default");
        QCOMPARE(info->modelName, "Default");
        QCOMPARE(info->modelId, "DEF0");
        QCOMPARE(info->abbreviation, "null");
        QCOMPARE(info->profileName, "OT01");
        QCOMPARE(info->lutStem, "OTLUT01");
        QCOMPARE(info->transformStem, "OT01");
        QCOMPARE(info->id, "OT01");
        QCOMPARE(info->value(), 0x3130544Fu);

        const ProfileInfo* log = catalogue.getProfile(int32_t(ProfileInfo::valueOfId("LM01")));
        QVERIFY(log);
        QCOMPARE(log->abbreviation, "LX-2:Log");
        QCOMPARE(log->modelId, "LMX2");
        QCOMPARE(log->lutStem, "LMLUT01");
        QCOMPARE(catalogue.getProfile(int32_t(ProfileInfo::valueOfId("LM02")))->profileName,
                 "Lumetra Rec709");
        QCOMPARE(catalogue.getProfile(-1), nullptr);
        QCOMPARE(catalogue.getProfile(int32_t(ProfileInfo::valueOfId("XX99"))), nullptr);
        // Loaded once: a changed file is not read again.
        QVERIFY(f.generator.writeCatalogueText("garbage"));
        QVERIFY(catalogue.load());
        QVERIFY(catalogue.getProfile(0x3130544F));
    }

    void profileValues_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<uint>("value");
        QTest::newRow("OT01") << QByteArray("OT01") << 0x3130544Fu;
        QTest::newRow("OT02") << QByteArray("OT02") << 0x3230544Fu;
        // Missing characters count as zero bytes: A is 0x41 and B, one byte higher, 0x42, giving
        // 0x00004241.
        QTest::newRow("short id") << QByteArray("AB") << 0x4241u;
        // Only ABCD enters the value, so two longer ids with the same first four characters would
        // share one number.
        QTest::newRow("long id") << QByteArray("ABCDEFGHIJ") << 0x44434241u;
    }
    void profileValues()
    {
        QFETCH(QByteArray, id);
        QFETCH(uint, value);
        Fixture f(QTest::currentDataTag());
        // The profile in front has the id "first", whose value matches no row, so the lookup has
        // to get past it to the second profile.
        QVERIFY(f.generator.writeCatalogueText(DataRootGenerator::catalogueText(
            {profile("M", "X", "first"), profile("M", "X", id.constData())})));
        CameraListHelper catalogue(f.resources());
        QVERIFY(catalogue.load());
        const ProfileInfo* info = catalogue.getProfile(int32_t(value));
        QVERIFY(info);
        QCOMPARE(QByteArray(info->id), id.left(ProfileInfo::IdSize - 1));
    }

    // The scanner's rules are part of the format: these files are read the way they always were.
    void scannerQuirks()
    {
        Fixture f("quirks");
        // With the id ahead of the name, the model's own id is passed over. The search that starts
        // behind the name meets the profile's id next, so modelId becomes OT01 instead of DEF0.
        QVERIFY(f.generator.writeCatalogueText(DataRootGenerator::malformedCatalogue(Defect::IdBeforeName)));
        CameraListHelper catalogue(f.resources());
        QVERIFY(catalogue.load());
        const auto& model = catalogue.manufacturers()->front().models.front();
        QCOMPARE(model.name, std::string("Default"));
        // The id search goes on after the name and finds the first profile's id.
        QCOMPARE(catalogue.getProfile(0x3130544F)->modelId, "OT01");
    }

    void laterDuplicatesReplaceEarlier()
    {
        Fixture f("duplicates");
        auto first = profile("M", "X", "OT01");
        auto second = profile("N", "Y", "OT01");
        QVERIFY(f.generator.writeCatalogueText(DataRootGenerator::catalogueText({first, second})));
        CameraListHelper catalogue(f.resources());
        QVERIFY(catalogue.load());
        // Both profiles stay in the tree; what changes hands, from M to N, is the lookup by
        // number.
        QCOMPARE(namesOf(catalogue).size(), 2);
        QCOMPARE(catalogue.getProfile(0x3130544F)->manufacturer, "N");
    }

    void longValuesAreCut()
    {
        Fixture f("long");
        const QByteArray longName(100, 'n');
        auto p = profile("M", "X", "OT01");
        p.name = longName.constData();
        QVERIFY(f.generator.writeCatalogueText(DataRootGenerator::catalogueText({p})));
        CameraListHelper catalogue(f.resources());
        QVERIFY(catalogue.load());
        const ProfileInfo* info = catalogue.getProfile(0x3130544F);
        // The name in ProfileInfo stops at 63 characters while the tree keeps all 100, so the two
        // can differ for one profile.
        QCOMPARE(QByteArray(info->profileName), longName.left(63));
        QCOMPARE(catalogue.manufacturers()->front().models.front().profiles.front().name,
                 longName.toStdString());
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QStringList>("names");
        const QStringList firstOnly{"Default/Default/OT01"};
        const QStringList all{"Default/Default/OT01", "Lumetra/LX-2/Lumetra Log",
                              "Lumetra/LX-2/Lumetra Rec709"};
        auto add = [](const char* tag, Defect d, bool loads, const QStringList& names) {
            QTest::newRow(tag) << DataRootGenerator::malformedCatalogue(d) << loads << names;
        };
        add("no </manufacturers>", Defect::NoManufacturersClose, false, {});
        add("no </manufacturer>", Defect::NoManufacturerClose, false, {});
        add("no <models>", Defect::NoModelsContainer, false, {});
        add("no </model>", Defect::NoModelClose, false, {});
        add("no </profile>", Defect::NoProfileClose, false, {});
        add("empty tin", Defect::EmptyTransformStem, false, {});
        add("NUL inside", Defect::NulInside, false, {});
        add("NUL after the end", Defect::NulAfterEnd, true, all);
        add("truncated", Defect::Truncated, false, {});
        QTest::newRow("empty file") << QByteArray() << false << QStringList();
        QTest::newRow("only NUL bytes") << QByteArray(64, '\0') << false << QStringList();
        QTest::newRow("empty container")
            << QByteArray("<manufacturers></manufacturers>") << false << QStringList();
        QTest::newRow("tags without text")
            << QByteArray("<manufacturers><manufacturer</manufacturer></manufacturers>") << false
            << QStringList();
        QTest::newRow("unterminated quote")
            << QByteArray("<manufacturers><manufacturer name=\"A></manufacturer></manufacturers>") << false
            << QStringList();
        // A later element without its end tag ends the list; what came before stays.
        QByteArray unclosedSecond = DataRootGenerator::catalogueText(FilmDataFormulas::profiles());
        // 15 is the length of "</manufacturer>". The last match belongs to the second
        // manufacturer, since "</manufacturers>" has an s before its bracket and does not match.
        unclosedSecond.replace(unclosedSecond.lastIndexOf("</manufacturer>"), 15, "");
        QTest::newRow("second manufacturer unclosed") << unclosedSecond << true << firstOnly;
        QTest::newRow("binary junk") << QByteArray(4096, char(0xFF)) << false << QStringList();
        // Ids become numbers in settings and files, stems parts of paths in the data root.
        auto withProfile = [](const char* tag, const char* id, const char* bin, const char* tin) {
            // A sound OT01 stands in front of the odd profile, so these rows show that one bad id
            // or stem rejects the whole catalogue, not just its own entry.
            auto odd = profile("M", "X", id);
            odd.lutStem = bin;
            odd.transformStem = tin;
            QTest::newRow(tag) << DataRootGenerator::catalogueText({profile("M", "X", "OT01"), odd}) << false
                               << QStringList();
        };
        withProfile("id with non-ASCII bytes", "O\xc3\xa9T1", "bin", "tin");
        // The literal is split because a hex escape takes in every hex digit that follows: "\x012"
        // in one piece would be a single character.
        withProfile("id with a control character",
                    "OT\x01"
                    "2",
                    "bin", "tin");
        withProfile("transform stem climbing out", "OT02", "bin", "../../elsewhere");
        withProfile("LUT stem with a separator", "OT02", "a/b", "tin");
        // Two dots hold no separator, yet as a path part they mean the parent folder, so looking
        // for slashes alone is not enough.
        withProfile("LUT stem of dots", "OT02", "..", "tin");
    }
    void badInput()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, loads);
        QFETCH(QStringList, names);
        Fixture f(QTest::currentDataTag());
        QVERIFY(f.generator.writeCatalogueText(text));
        CameraListHelper catalogue(f.resources());
        QCOMPARE(catalogue.load(), loads);
        QCOMPARE(catalogue.isLoaded(), loads);
        // A failed file leaves nothing half-read behind.
        QCOMPARE(namesOf(catalogue), names);
        // OT01 is in every row that loads, so finding it follows load() exactly. A new row that
        // loads needs this profile too.
        QCOMPARE(catalogue.getProfile(0x3130544F) != nullptr, loads);
    }

    void unreadableCatalogue_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::newRow("no resources folder") << "none";
        QTest::newRow("no catalogue") << "empty";
        QTest::newRow("catalogue removed after locating") << "removed";
    }
    void unreadableCatalogue()
    {
        QFETCH(QString, setUp);
        Fixture f(QTest::currentDataTag());
        if (setUp == "none")
            QDir(f.generator.dataRoot()).removeRecursively();
        if (setUp == "removed")
            QVERIFY(f.generator.writeCatalogue());
        // The path is settled here, so deleting the file afterwards leaves a helper that knows a
        // path it can no longer open.
        CameraListHelper catalogue(f.resources());
        if (setUp == "removed")
            QVERIFY(QFile::remove(catalogue.path()));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Could not open file"));
        QVERIFY(!catalogue.load());
        QVERIFY(catalogue.failureReason().startsWith("Could not open file " + catalogue.path() + "\n["));
        QVERIFY(catalogue.manufacturers()->empty());
        QCOMPARE(catalogue.getProfile(0x3130544F), nullptr);
    }

    void processCatalogueUsesTheDataRoot()
    {
        // Written before instance() is called, since a helper settles its path on construction and
        // this one is shared by the whole process.
        QVERIFY(DataRootGenerator(TestEnvironment::programDataFolder()).writeFilmData());
        CameraListHelper* catalogue = CameraListHelper::instance();
        QCOMPARE(catalogue, CameraListHelper::instance());
        QCOMPARE(catalogue->path(),
                 TestEnvironment::programDataFolder() + "/Zentarine/Resources/cameraList_v001.xml");
        QVERIFY(catalogue->load());
        QVERIFY(catalogue->getProfile(0x3130544F));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include follows
// because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCameraList)
#include "tst_cameralist.moc"
