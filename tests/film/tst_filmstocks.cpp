/*
 * Checks how FilmStockHelper maps stock names to codes, builds paths in the data root and reads
 * LUTs, transforms and grain curves. initTestCase writes a complete data root and loads the shared
 * camera list; the tests then add or remove single files and compare what the helper returns with
 * the formulas the data was generated from. All tests share that root and the PROGRAMDATA
 * variable, so a test that adds files takes them away again where they could mislead others, and
 * cleanup puts the variable back. Returned pointers belong to the caller.
 */
#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

// The three profiles differ in what is installed for them: OT01 has transforms, LM01 has LUTs and
// LM02 has nothing until a test adds a fixture. Tests choose among them for that reason.
const int32_t OT01 = 0x3130544F;
const int32_t LM01 = int32_t(ProfileInfo::valueOfId("LM01"));
const int32_t LM02 = int32_t(ProfileInfo::valueOfId("LM02"));

// One object serves all tests. It follows PROGRAMDATA as it is at the time of a call, which is why
// rows can redirect it without building a new helper.
FilmStockHelper* stocks()
{
    return FilmStockHelper::instance();
}

// PROGRAMDATA as the test began; some rows point it elsewhere for a while.
const QString ProgramData = TestEnvironment::programDataFolder();

// Built on the saved folder, not on the current PROGRAMDATA, so fixtures are written to and
// removed from the real test root even while a row points the variable elsewhere.
DataRootGenerator generator()
{
    return DataRootGenerator(ProgramData);
}

QString root()
{
    return generator().dataRoot();
}

// Takes ownership and frees the string on return. A null pointer becomes "<null>", which can't be
// mistaken for a path or for an empty string.
QString text(QString* owned)
{
    const std::unique_ptr<QString> holder(owned);
    return holder ? *holder : QStringLiteral("<null>");
}

// Seeded with the size, so the same size gives the same bytes in every run and a failure can be
// repeated.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// Floats between -1 and 1, as many as fit the size, then random bytes; a float at nanAt (0 or
// more) is NaN.
QByteArray randomFloats(int size, int nanAt = -1)
{
    QByteArray bytes = randomBytes(size);
    QRandomGenerator generator(size);
    // Stops before a float that would not fit whole; up to three bytes at the end keep their
    // random values.
    for (int i = 0; i + 4 <= size; i += 4) {
        // The default nanAt of -1 equals no index, so no NaN is written then.
        const float value = i / 4 == nanAt ? std::numeric_limits<float>::quiet_NaN()
                                           : float(generator.generateDouble() * 2.0 - 1.0);
        std::memcpy(bytes.data() + i, &value, 4);
    }
    return bytes;
}

// Offsets of one value for every node, in the stock LUT file's order.
QByteArray constantOffsets(float offset)
{
    // The buffer starts uninitialised, so the loop has to fill all of it: LutEntries nodes of
    // three floats must make up LutBytes.
    QByteArray bytes(FilmStockHelper::LutBytes, Qt::Uninitialized);
    float* values = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < FilmStockHelper::LutEntries * 3; ++i)
        values[i] = offset;
    return bytes;
}

} // namespace

class TestFilmStocks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. The data is written first because the camera list is
    // loaded from it, and later tests take their profiles from that list.
    void initTestCase()
    {
        QVERIFY(DataRootGenerator(TestEnvironment::programDataFolder()).writeFilmData());
        QVERIFY(CameraListHelper::instance()->load());
    }
    // Qt calls this after every row, including one that failed and returned early, so a redirected
    // PROGRAMDATA can't leak into the next.
    void cleanup() { qputenv("PROGRAMDATA", ProgramData.toUtf8()); }

    void table_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code of KD TrX 400") << "code"
                                            << "KD TrX 400"
                                            << "KodakTriX";
        QTest::newRow("code of KD 5207 Vis3") << "code"
                                              << "KD 5207 Vis3"
                                              << "5207";
        QTest::newRow("code of FJ H160s Pro") << "code"
                                              << "FJ H160s Pro"
                                              << "FujiPro160S";
        // A name that is not in the table gives the fallback code 5204 rather than an empty
        // string.
        QTest::newRow("code of an unknown name") << "code"
                                                 << "unknown"
                                                 << "5204";
        QTest::newRow("code of a code") << "code"
                                        << "5207"
                                        << "5204";
        QTest::newRow("name of Polaroid") << "name"
                                          << "Polaroid"
                                          << "Plrd 600";
        QTest::newRow("name of KodakT-max") << "name"
                                            << "KodakT-max"
                                            << "KD TMx 100";
        QTest::newRow("name of an unknown code") << "name"
                                                 << "9999"
                                                 << "KD 5207 Vis3";
        // The fallback code has no entry of its own, so it gets the fallback name. An unknown name
        // therefore does not survive a round trip: it becomes 5204, then KD 5207 Vis3, whose code
        // is 5207.
        QTest::newRow("name of 5204") << "name"
                                      << "5204"
                                      << "KD 5207 Vis3";
        QTest::newRow("known 5207") << "known"
                                    << "5207"
                                    << "true";
        QTest::newRow("known IlfordDelta3200") << "known"
                                               << "IlfordDelta3200"
                                               << "true";
        // Despite its name, isKnownStockName expects a code: 5207 is known, while the display name
        // of the same stock is not.
        QTest::newRow("known display name") << "known"
                                            << "KD 5207 Vis3"
                                            << "false";
        QTest::newRow("known 5204") << "known"
                                    << "5204"
                                    << "false";
    }
    void table()
    {
        QFETCH(QString, lookup);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (lookup == "code")
            QCOMPARE(stocks()->codeForStockName(input), expected);
        else if (lookup == "name")
            QCOMPARE(stocks()->stockNameForCode(input), expected);
        else
            QCOMPARE(stocks()->isKnownStockName(input) ? "true" : "false", expected);
    }

    void tableHoldsNineteenStocks()
    {
        // QMap keeps its keys sorted, so the first and last keys are the ends of the alphabet of
        // display names, not of the codes.
        const QMap<QString, QString>& map = stocks()->stocks();
        QCOMPARE(map.size(), 19);
        QCOMPARE(map.firstKey(), QStringLiteral("FJ 8543 VD"));
        QCOMPARE(map.lastKey(), QStringLiteral("Plrd 600"));
    }

    void dataRoot_data()
    {
        QTest::addColumn<QByteArray>("programData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows form") << QByteArray("C:\\ProgramData") << "C:/ProgramData/Zentarine";
        QTest::newRow("trailing separator") << QByteArray("/nowhere/data/") << "/nowhere/data/Zentarine";
        // Without PROGRAMDATA the platform's generic data folder stands in.
        QTest::newRow("empty") << QByteArray()
                               << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                      "/Zentarine";
    }
    void dataRoot()
    {
        QFETCH(QByteArray, programData);
        QFETCH(QString, expected);
        // The helper and the camera list already exist by now. The root has to follow the new
        // value, while profiles still come from the list loaded earlier.
        qputenv("PROGRAMDATA", programData);
        QCOMPARE(text(stocks()->dataRootPath()), expected);
        // None of these folders exists: every path is null and nothing is installed.
        QCOMPARE(stocks()->dataFilePath("5207", OT01, false), nullptr);
        QCOMPARE(stocks()->dataFilePath("5207", LM01, true), nullptr);
        QCOMPARE(stocks()->grainCurvePath("5207"), nullptr);
        QVERIFY(!stocks()->isProfileInstalled(*CameraListHelper::instance()->getProfile(OT01)));
        QCOMPARE(stocks()->readGrainCurve("5207"), nullptr);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("transform") << "tin" << OT01 << "/Profiles/OT01/OT01_KodakTriX.tin";
        QTest::newRow("lut") << "bin" << OT01 << "/LUTS_V1/OTLUT01_KodakTriX.bin";
        QTest::newRow("lut of another profile") << "bin" << LM01 << "/LUTS_V1/LMLUT01_KodakTriX.bin";
        // A path is built from the profile's stem and the stock code without asking whether the
        // file exists. Null is kept for a profile number that is not in the list or a missing data
        // root.
        QTest::newRow("uninstalled profile") << "tin" << LM02 << "/Profiles/LM02/LM02_KodakTriX.tin";
        QTest::newRow("unknown profile") << "tin" << int(ProfileInfo::valueOfId("ZZ99")) << "";
        QTest::newRow("negative profile") << "bin" << -5 << "";
        QTest::newRow("grain curve") << "curve" << 0 << "/Resources/KodakTriX.emoGrain";
    }
    void paths()
    {
        QFETCH(QString, kind);
        QFETCH(int, profile);
        QFETCH(QString, expected);
        // The helper hands back a new string for either kind, and text() below frees it.
        QString* path = kind == "curve" ? stocks()->grainCurvePath("KodakTriX")
                                        : stocks()->dataFilePath("KodakTriX", profile, kind == "bin");
        QCOMPARE(text(path), expected.isEmpty() ? QStringLiteral("<null>") : root() + expected);
    }

    void profileInstalled_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("installed");
        QTest::newRow("transform folder") << QByteArray("OT01") << "" << true;
        QTest::newRow("LUT route") << QByteArray("LM01") << "" << true;
        QTest::newRow("not installed") << QByteArray("LM02") << "" << false;
        // The folder alone is enough, even with no transform in it. On the LUT side it takes the
        // file of stock 5207; the next rows show that a LUT for 5213 does not count.
        QTest::newRow("empty transform folder") << QByteArray("LM02") << "Profiles/LM02/" << true;
        QTest::newRow("LUT of 5207") << QByteArray("LM02") << "LUTS_V1/LMLUT02_5207.bin" << true;
        QTest::newRow("LUT of another stock only")
            << QByteArray("LM02") << "LUTS_V1/LMLUT02_5213.bin" << false;
        QTest::newRow("transform stem names a file") << QByteArray("LM02") << "Profiles/LM02" << false;
    }
    void profileInstalled()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, fixture);
        QFETCH(bool, installed);
        // A trailing slash in the fixture asks for a folder, other text for a file, and an empty
        // string for the root as it was installed.
        if (fixture.endsWith('/'))
            QVERIFY(QDir().mkpath(root() + "/" + fixture));
        else if (!fixture.isEmpty())
            QVERIFY(generator().writeFile(fixture, "x"));
        const ProfileInfo* profile =
            CameraListHelper::instance()->getProfile(int32_t(ProfileInfo::valueOfId(id)));
        QVERIFY(profile);
        QCOMPARE(stocks()->isProfileInstalled(*profile), installed);
        if (!fixture.isEmpty()) {
            // One of the two calls fits the fixture and the other has no effect. Without them LM02
            // would still look installed in the rows that expect it not to be.
            QFile::remove(root() + "/" + fixture);
            QDir(root() + "/" + fixture).removeRecursively();
        }
    }

    void readDataFileDecodes_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::newRow("nothing but the block") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("every byte value") << 4096;
    }
    void readDataFileDecodes()
    {
        QFETCH(int, payloadSize);
        const QByteArray payload = randomBytes(payloadSize);
        // The second argument changes with the size, so the rows are encoded with 7, 8 and 4103.
        const QByteArray stored = DataRootGenerator::encodeDataFile(payload, uint32_t(payloadSize) + 7);
        QVERIFY(generator().writeFile("Resources/fixture.dat", stored));
        const std::unique_ptr<QByteArray> read(
            FilmStockHelper::readDataFile((root() + "/Resources/fixture.dat").toStdString()));
        QVERIFY(read);
        // The block stays at the end as it was stored.
        QCOMPARE(*read, payload + stored.right(FilmStockHelper::TailSize));
        // Shows that the bytes on disk really differ from the payload, so decoding had work to do.
        // With no payload both sides would be empty and equal.
        if (payloadSize > 0)
            QVERIFY(stored.left(payloadSize) != payload);
    }

    void readDataFileLeavesShortFilesAlone()
    {
        // A file this short comes back byte for byte instead of as null. Refusing a file for its
        // size is left to the readers of LUTs, transforms and curves, which badInput covers.
        const QByteArray shortFile = randomBytes(100);
        QVERIFY(generator().writeFile("Resources/short.dat", shortFile));
        const std::unique_ptr<QByteArray> read(
            FilmStockHelper::readDataFile((root() + "/Resources/short.dat").toStdString()));
        QVERIFY(read);
        QCOMPARE(*read, shortFile);
    }

    void stockLutIsInTextureOrder()
    {
        // The installed LUT route: offsets in file order become values in texture order.
        float* lut = stocks()->readStockLUT("KodakPortra", LM01);
        QVERIFY(lut);
        const auto parameters = FilmDataFormulas::lookParameters("LM01", "KodakPortra");
        // The loops compare 64 * 64 * 64 * 3 = 786432 values, so differences are counted and
        // checked once at the end.
        int mismatches = 0;
        for (int b = 0; b < 64; ++b) {
            for (int g = 0; g < 64; ++g) {
                for (int r = 0; r < 64; ++r) {
                    const FilmDataFormulas::Rgb offset = FilmDataFormulas::lutOffset(parameters, r, g, b);
                    const int k[3] = {r, g, b};
                    // Red moves fastest, then green, then blue. For r = 1, g = 2, b = 3 the node
                    // is 12288 + 128 + 1 = 12417, and its three floats start at 37251.
                    const float* entry = lut + (b * 4096 + g * 64 + r) * 3;
                    for (int c = 0; c < 3; ++c) {
                        const float expected =
                            qBound(0.0f, FilmDataFormulas::lutGridValue(k[c]) + offset[c], 1.0f);
                        // Compared exactly, without a tolerance, so the reader has to add and
                        // clamp in float just as the expression above does.
                        mismatches += entry[c] != expected;
                    }
                }
            }
        }
        QCOMPARE(mismatches, 0);
        // Red fastest: the node of pure red input is reddish, that of pure blue bluish.
        const float* red = lut + 63 * 3;
        // Blue at 63 with red and green at 0 is node 63 * 4096. If the red and blue axes were
        // swapped, this node and the one above would trade places and both checks would fail.
        const float* blue = lut + 63 * 4096 * 3;
        QVERIFY(red[0] > red[2] + 0.3f);
        QVERIFY(blue[2] > blue[0] + 0.3f);
        // The LUT comes as a plain float array that is released with free(), unlike the other
        // readers' QByteArray results, which are deleted.
        std::free(lut);
    }

    void stockLutBaseGridAndClamp_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("at630");
        QTest::addColumn<float>("at000");
        // The grid step is 1024 / 65535, so node 63 lies at 64512 / 65535, about 0.984, and not at
        // 1. An offset of 2 lifts both nodes above 1 and -2 pushes both below 0, where they are
        // clamped.
        QTest::newRow("zero offsets give the base grid") << 0.0f << 64512.0f / 65535.0f << 0.0f;
        QTest::newRow("clamped above") << 2.0f << 1.0f << 1.0f;
        QTest::newRow("clamped below") << -2.0f << 0.0f << 0.0f;
    }
    void stockLutBaseGridAndClamp()
    {
        QFETCH(float, offset);
        QFETCH(float, at630);
        QFETCH(float, at000);
        // "Fixture" is no stock in the table, yet it can be read: the reader uses the code as part
        // of the file name without looking it up.
        QVERIFY(generator().writeDataFile("LUTS_V1/LMLUT01_Fixture.bin", constantOffsets(offset)));
        float* lut = stocks()->readStockLUT("Fixture", LM01);
        QVERIFY(lut);
        QCOMPARE(lut[63 * 3], at630);
        QCOMPARE(lut[1], at000);
        std::free(lut);
    }

    void profileTransformAndCurveAreDecoded()
    {
        const std::unique_ptr<QByteArray> transform(stocks()->readProfileTransform("FujiVelvia100", OT01));
        QVERIFY(transform);
        // The result still carries the closing block behind the payload, so just the first
        // LutBytes are compared. The grain curve below is cut in the same way.
        QCOMPARE(transform->left(FilmStockHelper::LutBytes),
                 FilmDataFormulas::transformPayload("OT01", "FujiVelvia100"));
        const std::unique_ptr<QByteArray> curve(stocks()->readGrainCurve("IlfordFP4"));
        QVERIFY(curve);
        QCOMPARE(curve->left(FilmStockHelper::GrainCurveBytes),
                 FilmDataFormulas::grainCurvePayload("IlfordFP4"));
        // Each profile has only its own route installed.
        QCOMPARE(stocks()->readProfileTransform("5207", LM01), nullptr);
        QCOMPARE(stocks()->readStockLUT("5207", OT01), nullptr);
        QCOMPARE(stocks()->readProfileTransform("5207", LM02), nullptr);
    }

    // Every reader meets short, empty, missing and unreadable files with null.
    void badInput_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<bool>("readable");
        const int lut = FilmStockHelper::LutBytes;
        const int curve = FilmStockHelper::GrainCurveBytes;
        for (const char* reader : {"lut", "transform", "curve"}) {
            const int full = QByteArray(reader) == "curve" ? curve : lut;
            const QString r = QLatin1String(reader);
            QTest::newRow(qPrintable(r + ": complete")) << r << "file" << full << true;
            QTest::newRow(qPrintable(r + ": a NaN")) << r << "nan" << full << false;
            // Long enough when the block is counted, one float short without it.
            QTest::newRow(qPrintable(r + ": one float short")) << r << "file" << full - 4 << false;
            // A payload of 0 still gets its closing block, while the "raw" row below writes a file
            // with no bytes at all.
            QTest::newRow(qPrintable(r + ": only the block")) << r << "file" << 0 << false;
            QTest::newRow(qPrintable(r + ": empty file")) << r << "raw" << 0 << false;
            QTest::newRow(qPrintable(r + ": missing")) << r << "missing" << 0 << false;
            QTest::newRow(qPrintable(r + ": a folder")) << r << "folder" << 0 << false;
            QTest::newRow(qPrintable(r + ": data root is a file")) << r << "root file" << full << false;
            QTest::newRow(qPrintable(r + ": no data root")) << r << "no root" << full << false;
        }
    }
    void badInput()
    {
        QFETCH(QString, reader);
        QFETCH(QString, setUp);
        QFETCH(int, payloadSize);
        QFETCH(bool, readable);
        const QString code = "Bad";
        const QString relative = reader == "lut"         ? "LUTS_V1/LMLUT01_Bad.bin"
                                 : reader == "transform" ? "Profiles/LM01/LM01_Bad.tin"
                                                         : "Resources/Bad.emoGrain";
        const int32_t profile = LM01;
        QFile::remove(root() + "/" + relative);
        QDir(root() + "/" + relative).removeRecursively();
        // "root file" and "no root" also get a complete file in the usual root, so their null
        // result can come from nothing but the redirected PROGRAMDATA. For "nan", the payload
        // holds payloadSize / 4 floats, and payloadSize / 8 puts the NaN in the middle, where a
        // look at the first or last value would miss it.
        if (setUp == "file" || setUp == "root file" || setUp == "no root")
            QVERIFY(generator().writeDataFile(relative, randomFloats(payloadSize)));
        else if (setUp == "nan")
            QVERIFY(generator().writeDataFile(relative, randomFloats(payloadSize, payloadSize / 8)));
        else if (setUp == "raw")
            QVERIFY(generator().writeFile(relative, QByteArray()));
        else if (setUp == "folder")
            QVERIFY(QDir().mkpath(root() + "/" + relative));
        // Puts a plain file where the data root folder should be. PROGRAMDATA itself is a valid
        // folder here, so the failure comes one level further down.
        if (setUp == "root file") {
            const QString elsewhere = TestEnvironment::scratchFolder("rootfile");
            QFile file(elsewhere + "/Zentarine");
            QVERIFY(file.open(QIODevice::WriteOnly));
            qputenv("PROGRAMDATA", elsewhere.toUtf8());
        }
        if (setUp == "no root")
            qputenv("PROGRAMDATA", TestEnvironment::scratchFolder("noroot").toUtf8());

        // Holds a float array or a QByteArray, depending on the reader. The type is lost here, so
        // the release below has to ask for the reader again and pick free() or delete.
        void* result = nullptr;
        if (reader == "lut")
            result = stocks()->readStockLUT(code.toStdString(), profile);
        else if (reader == "transform")
            result = stocks()->readProfileTransform(code.toStdString(), profile);
        else
            result = stocks()->readGrainCurve(code.toStdString());
        QCOMPARE(result != nullptr, readable);
        if (reader == "lut")
            std::free(result);
        else
            delete static_cast<QByteArray*>(result);
        // Clears the file or folder from the usual root, which root() still names after a
        // redirect.
        QFile::remove(root() + "/" + relative);
        QDir(root() + "/" + relative).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestFilmStocks)
#include "tst_filmstocks.moc"
