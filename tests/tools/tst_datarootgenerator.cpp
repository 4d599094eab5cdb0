/*
 * Checks the synthetic data root from three sides: the files on disk, the formulas behind them,
 * and what the film helpers read back. The first step writes one data root and loads the
 * catalogue, and the later tests compare against that shared folder. A second in-process run and
 * runs of the command line tool go to scratch folders and are matched with it by digest. The
 * colour helpers at the top let the look test apply a 64^3 table to a small picture and measure
 * the change.
 */
#include "film/CameraListHelper.h"
#include "film/FilmStock.h"
#include "film/FilmStockHelper.h"
#include "film/LogConverter.h"
#include "film/RawImage.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

using namespace Velora;
using Velora::Test::TestEnvironment;
using Rgb = FilmDataFormulas::Rgb;

namespace {

// The id's characters stored as a little-endian number: bytes 4F 54 30 31 read "OT01".
const int32_t OT01 = 0x3130544F;

QString root()
{
    return TestEnvironment::programDataFolder() + "/Zentarine";
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below a folder with a digest of its bytes.
QMap<QString, QByteArray> digests(const QString& folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The key is the path without the folder, such as "/Resources/x.bin", so maps taken from
        // different roots can be compared directly. QMap sorts the keys, which makes the
        // directory's listing order irrelevant.
        result.insert(path.mid(folder.size()),
                      QCryptographicHash::hash(contents(path), QCryptographicHash::Sha1));
    }
    return result;
}

float luma(const Rgb& c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// Zero for any grey; the spread between the largest and smallest channel otherwise.
float chroma(const Rgb& c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// A texture-order 64^3 LUT applied as the GPU's linear filtering does between nodes k / 63.
Rgb applyLut(const float* lut, const Rgb& in)
{
    float position[3];
    int low[3];
    for (int c = 0; c < 3; ++c) {
        // An input of 0.5 lands at 31.5, so low is 31 and the fraction 0.5. An input of 1.0 lands
        // at 63; capping low at 62 turns that into fraction 1.0 and keeps the upper neighbour, 63,
        // inside the table. Inputs must lie in 0 to 1.
        position[c] = in[c] * 63.0f;
        low[c] = std::min(62, int(position[c]));
        position[c] -= float(low[c]);
    }
    Rgb out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1.0f;
        int index = 0;
        const int stride[3] = {1, 64, 4096};
        for (int c = 0; c < 3; ++c) {
            // The bits of corner choose the lower or upper node on each axis: corner 5 (binary
            // 101) takes the upper red and blue and the lower green. The eight weights add up to
            // 1.
            const int bit = (corner >> c) & 1;
            weight *= bit ? position[c] : 1.0f - position[c];
            index += (low[c] + bit) * stride[c];
        }
        for (int c = 0; c < 3; ++c)
            out[c] += weight * lut[index * 3 + c];
    }
    return out;
}

Rgb node(const float* lut, int r, int g, int b)
{
    // Red varies fastest, then green, then blue. Node (12, 12, 12) is entry 12 * 4096 + 12 * 64 +
    // 12 = 49932, and each entry takes three floats.
    const float* v = lut + (b * 4096 + g * 64 + r) * 3;
    return {v[0], v[1], v[2]};
}

// A test picture: a grey ramp over a sweep of hues at several brightnesses.
QVector<Rgb> testPicture()
{
    QVector<Rgb> pixels;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float t = float(x) / 63.0f;
            if (y < 16) {
                pixels.append({t, t, t});
            } else {
                // Hue runs across the row, while brightness climbs from 0.25 at row 16 to 0.95 at
                // row 47, with saturation fixed at 0.7.
                const QColor colour = QColor::fromHsvF(t, 0.7, 0.25 + 0.7 * float(y - 16) / 31.0f);
                pixels.append({float(colour.redF()), float(colour.greenF()), float(colour.blueF())});
            }
        }
    }
    return pixels;
}

} // namespace

// Qt Test runs initTestCase before the other slots, and a slot ending in _data supplies the rows
// for the slot whose name it extends.
class TestDataRootGenerator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The files must be written before the catalogue is loaded. If either step fails, the
        // remaining tests are not run.
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(CameraListHelper::instance()->load());
    }

    void writesTheWholeInstallation()
    {
        QStringList expected{"Resources/cameraList_v001.xml",
                             "Resources/placeholderVL.bin",
                             "Resources/placeholderIF.bin",
                             "Resources/standalone/presets/examples.vlpreset",
                             QString("Resources/") + LogConverter::cvToLogFileName(),
                             QString("Resources/") + LogConverter::logToCVFileName()};
        const int lutFile = FilmStockHelper::LutBytes + FilmStockHelper::TailSize;
        QMap<QString, qint64> sizes;
        for (const FilmStock& stock : FilmStockTable) {
            sizes.insert(QString("Profiles/OT01/OT01_%1.tin").arg(stock.code), lutFile);
            sizes.insert(QString("LUTS_V1/LMLUT01_%1.bin").arg(stock.code), lutFile);
            sizes.insert(QString("Resources/%1.emoGrain").arg(stock.code),
                         FilmStockHelper::GrainCurveBytes + FilmStockHelper::TailSize);
        }
        for (const auto& plate : FilmDataFormulas::plates())
            sizes.insert(QString("Resources/%1.bin").arg(plate.name),
                         1024 + plate.width * plate.height * (plate.pixelFormat <= 1 ? 3 : 4) + 429);
        // The two log tables have no tail: 65536 rows of three 4-byte floats make exactly 786432
        // bytes. The indices 4 and 5 depend on the order of the list above.
        sizes.insert(expected.at(4), 786432);
        sizes.insert(expected.at(5), 786432);
        for (const QString& file : expected)
            QVERIFY2(QFile::exists(root() + "/" + file), qPrintable(file));
        // A missing file reports size 0, so this comparison covers existence as well.
        for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
            QCOMPARE(QFileInfo(root() + "/" + it.key()).size(), it.value());
        // The third profile is left for the download to install.
        QVERIFY(!QFileInfo::exists(root() + "/Profiles/LM02"));
        QVERIFY(!QFileInfo::exists(root() + "/LUTS_V1/LMLUT02_5207.bin"));
        // LM01 is installed through LUTS_V1, so it must not get a transform folder too.
        QVERIFY(!QFileInfo::exists(root() + "/Profiles/LM01"));
    }

    void isDeterministic()
    {
        const QString again = TestEnvironment::scratchFolder("again");
        QVERIFY(DataRootGenerator(again).writeAll());
        // Keys and digests are both compared, so an extra or missing file fails just as changed
        // bytes do.
        QCOMPARE(digests(again + "/Zentarine"), digests(root()));
    }

    void dataFilesCarryTheirOwnPermutation()
    {
        QSet<QByteArray> blocks;
        QDirIterator it(root(), {"*.tin", "*.bin", "*.emoGrain"}, QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains("placeholder"))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The tail is the last 429 bytes of each file, and its first 256 bytes are the
            // permutation.
            QVERIFY(file.seek(file.size() - 429));
            const QByteArray block = file.read(429);
            QByteArray table = block.left(256);
            int identical = 0;
            for (int i = 0; i < 256; ++i)
                identical += uchar(table.at(i)) == i;
            // Once sorted as unsigned bytes, a permutation of 0 to 255 must read 0, 1, 2 and so
            // on; a repeated value would shift the rest. The cast matters because char may be
            // signed, which would put 128 to 255 first.
            std::sort(table.begin(), table.end(), [](char a, char b) { return uchar(a) < uchar(b); });
            for (int i = 0; i < 256; ++i)
                QCOMPARE(uchar(table.at(i)), uchar(i));
            // Counted before the sort. A shuffled table leaves about one byte in its own place on
            // average, while an identity table would leave all 256.
            QVERIFY2(identical < 16, qPrintable(path));
            blocks.insert(block);
            ++files;
        }
        // Each of the 19 stocks has a .tin, a .bin and an .emoGrain file, and three grain plates
        // come on top: 60 in all. The set then shows that no two files share a tail.
        QCOMPARE(files, 19 * 3 + 3);
        QCOMPARE(blocks.size(), files);
    }

    void logTablesAreInversePair()
    {
        const QByteArray toLog = contents(root() + "/Resources/" + LogConverter::cvToLogFileName());
        const QByteArray toCv = contents(root() + "/Resources/" + LogConverter::logToCVFileName());
        QCOMPARE(toLog, FilmDataFormulas::cvToLogTable());
        QCOMPARE(toCv, FilmDataFormulas::logToCvTable());
        auto entry = [](const QByteArray& table, int k, int c) {
            // A row is 12 bytes, one float per channel, so row 2 of channel 1 starts at byte 28.
            return FilmStockHelper::littleEndianFloat(table.constData() + k * 12 + c * 4);
        };
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(entry(toLog, 0, c), -3.0f);
            QCOMPARE(entry(toCv, 0, c), 0.0f);
            QCOMPARE(entry(toCv, 65535, c), 1.0f);
        }
        // A camera curve, not a straight line, and different in each channel.
        QVERIFY(qAbs(entry(toLog, 32768, 0) - 0.0f) > 0.3f);
        QVERIFY(entry(toLog, 32768, 0) > entry(toLog, 32768, 1));
        QVERIFY(entry(toLog, 32768, 1) > entry(toLog, 32768, 2));
        double worst = 0;
        // Every 97th row is sampled, 676 in all, to keep the round trip quick.
        for (int k = 0; k < 65536; k += 97) {
            for (int c = 0; c < 3; ++c) {
                const float log = entry(toLog, k, c);
                // Maps a log value from -3 to 3 onto the rows of the reverse table: 0 gives row
                // 32768. A value of 3 would give 65536, one past the end, so the index is clamped.
                const int index = std::clamp(int((log + 3.0f) * 65536.0f / 6.0f), 0, 65535);
                worst = std::max(worst, std::abs(double(entry(toCv, index, c)) - k / 65535.0));
                // Row 0 has no earlier sample to compare with. From there on each channel must
                // rise strictly, as a curve with an inverse has to.
                if (k > 0)
                    QVERIFY(log > entry(toLog, k - 97, c));
            }
        }
        QVERIFY2(worst < 2e-3, qPrintable(QString::number(worst)));
    }

    void blackAndWhiteStocksAreNeutral()
    {
        for (const FilmStock& stock : FilmStockTable) {
            // The helper hands over ownership of the buffer, and a null result means the transform
            // could not be read, hence the check before it is used.
            const std::unique_ptr<QByteArray> transform(
                FilmStockHelper::instance()->readProfileTransform(stock.code, OT01));
            QVERIFY(transform);
            const float* lut = reinterpret_cast<const float*>(transform->constData());
            int neutral = 0;
            for (int i = 0; i < FilmStockHelper::LutEntries; ++i)
                neutral += lut[i * 3] == lut[i * 3 + 1] && lut[i * 3 + 1] == lut[i * 3 + 2];
            // Black and white stocks need exactly equal channels in every entry. Colour stocks may
            // still have a few neutral entries, but fewer than one in a hundred.
            if (stock.blackAndWhite)
                QCOMPARE(neutral, FilmStockHelper::LutEntries);
            else
                QVERIFY2(neutral < FilmStockHelper::LutEntries / 100, stock.code);
        }
    }

    void everyStockAndProfileHasItsOwnTable()
    {
        QSet<QByteArray> tables;
        for (const FilmStock& stock : FilmStockTable) {
            tables.insert(QCryptographicHash::hash(FilmDataFormulas::transformPayload("OT01", stock.code),
                                                   QCryptographicHash::Sha1));
            tables.insert(QCryptographicHash::hash(FilmDataFormulas::transformPayload("LM01", stock.code),
                                                   QCryptographicHash::Sha1));
            tables.insert(QCryptographicHash::hash(FilmDataFormulas::grainCurvePayload(stock.code),
                                                   QCryptographicHash::Sha1));
        }
        // Equal tables would collapse into one set entry, so the full count proves them distinct
        // across stocks, across both profiles and across kinds.
        QCOMPARE(tables.size(), 3 * FilmStockCount);
    }

    // The default grade's film look must visibly change a picture, as a film stock would.
    void filmLookIsVisible_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<int>("profile");
        QTest::newRow("5207 through the transform") << "5207" << OT01;
        QTest::newRow("KodakPortra through the LUT") << "KodakPortra" << int(ProfileInfo::valueOfId("LM01"));
        QTest::newRow("Polaroid") << "Polaroid" << OT01;
    }
    void filmLookIsVisible()
    {
        QFETCH(QString, stock);
        QFETCH(int, profile);
        FilmStockHelper* helper = FilmStockHelper::instance();
        std::unique_ptr<QByteArray> transform(helper->readProfileTransform(stock.toStdString(), profile));
        // The stock LUT is read only when the profile has no transform. Just one of the two
        // buffers is therefore in use, and lut points into it, so both must outlive the
        // measurements below.
        float* lutBuffer = transform ? nullptr : helper->readStockLUT(stock.toStdString(), profile);
        const float* lut = transform ? reinterpret_cast<const float*>(transform->constData()) : lutBuffer;
        QVERIFY(lut);

        // Shadows cooler and darker, highlights warmer and brighter, midtones kept.
        const Rgb shadow = node(lut, 12, 12, 12);
        // A table that changed nothing would return 52/63, about 0.825, here and 12/63, about
        // 0.190, at the shadow node; the luma limits below are set 0.01 beyond those values.
        const Rgb highlight = node(lut, 52, 52, 52);
        QVERIFY(shadow[2] > shadow[0]);
        QVERIFY(highlight[0] > highlight[2]);
        QVERIFY(luma(shadow) < 12.0f / 63.0f - 0.01f);
        QVERIFY(luma(highlight) > 52.0f / 63.0f + 0.01f);
        QVERIFY(qAbs(luma(node(lut, 32, 32, 32)) - 32.0f / 63.0f) < 0.03f);

        double difference = 0;
        double chromaBefore = 0;
        double chromaAfter = 0;
        const QVector<Rgb> picture = testPicture();
        for (const Rgb& pixel : picture) {
            const Rgb graded = applyLut(lut, pixel);
            for (int c = 0; c < 3; ++c)
                difference += std::abs(graded[c] - pixel[c]);
            chromaBefore += chroma(pixel);
            chromaAfter += chroma(graded);
        }
        // Mean change per channel value, over 3072 pixels times 3. The accepted range of 0.02 to
        // 0.12 is about 5 to 31 steps of an 8-bit channel: noticeable, but still the same picture.
        difference /= picture.size() * 3;
        QVERIFY2(difference > 0.02, qPrintable(QString::number(difference)));
        QVERIFY2(difference < 0.12, qPrintable(QString::number(difference)));
        // Compared as sums over the picture, so single pixels may gain colour as long as the whole
        // loses some.
        QVERIFY(chromaAfter < chromaBefore);
        // The LUT buffer belongs to the caller and is released with free; on the transform route
        // it is null, which free accepts.
        std::free(lutBuffer);
    }

    void grainPlatesAreNoise_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto& plate : FilmDataFormulas::plates())
            QTest::newRow(plate.name) << QString(plate.name);
    }
    void grainPlatesAreNoise()
    {
        QFETCH(QString, name);
        bool ok = false;
        const std::unique_ptr<RawImage> plate(loadGrainPlate(name.toStdString(), &ok));
        QVERIFY(ok);
        const uint32_t count = plate->width() * plate->height();
        const uint32_t bytes = plate->bytesPerPixel();
        double sum[3] = {};
        double squares[3] = {};
        int grey = 0;
        int sameAsLeft = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = plate->pixels() + i * bytes;
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
                squares[c] += double(p[c]) * p[c];
            }
            grey += p[0] == p[1] && p[1] == p[2];
            // The test on i comes first because the first pixel has nothing before it. At the
            // start of a row, the neighbour is the last pixel of the row above.
            sameAsLeft += i > 0 && p[0] == p[-int(bytes)];
        }
        for (int c = 0; c < 3; ++c) {
            const double mean = sum[c] / count;
            // Mean of the squares minus the square of the mean. Values 100 and 160 give 17800 -
            // 16900 = 900, so a deviation of 30 around a mean of 130, which passes both limits.
            const double deviation = std::sqrt(squares[c] / count - mean * mean);
            QVERIFY2(mean > 120 && mean < 136, qPrintable(QString::number(mean)));
            QVERIFY2(deviation > 20, qPrintable(QString::number(deviation)));
        }
        // Under 2 percent for both counts: a plate with the same noise in all channels fails the
        // first, and flat or stretched areas fail the second.
        QVERIFY(grey < int(count / 50));
        QVERIFY(sameAsLeft < int(count / 50));
    }

    void grainCurvesPeakInTheMidtones()
    {
        for (const FilmStock& stock : FilmStockTable) {
            const Rgb black = FilmDataFormulas::grainCurveValue(stock.code, 0);
            const Rgb mid = FilmDataFormulas::grainCurveValue(stock.code, 128);
            QVERIFY(mid[0] > 2 * black[0]);
            QVERIFY(mid[2] > mid[0] && mid[0] > mid[1]);
        }
    }

    void rawImageFixtureLayout()
    {
        // Width 4, height 3 and 2 bytes per pixel need exactly 24 bytes of pixels. This function
        // adds no tail, unlike the plates in the data root.
        const QByteArray file = DataRootGenerator::rawImageFile(4, 3, 2, QByteArray(24, 'x'));
        QCOMPARE(file.size(), 1024 + 24);
        // The three numbers follow the tag as little-endian 32-bit values. The explicit length of
        // 16 is needed because the literal contains zero bytes, where the string would otherwise
        // end.
        QCOMPARE(file.left(16), QByteArray("ZTIF\x04\0\0\0\x03\0\0\0\x02\0\0\0", 16));
        QCOMPARE(file.mid(1024), QByteArray(24, 'x'));
    }

    void examplePresetsUseTheDefaultProfile()
    {
        QFile file(root() + "/Resources/standalone/presets/examples.vlpreset");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        const ProfileInfo* profile = CameraListHelper::instance()->getProfile(OT01);
        QVERIFY(profile);
        int presets = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("ProfileID")) {
                QCOMPARE(xml.readElementText().toUInt(), profile->value());
                ++presets;
            } else if (xml.name() == QLatin1String("CameraID")) {
                QCOMPARE(xml.readElementText(), QString(profile->modelId));
            } else if (xml.name() == QLatin1String("StockName")) {
                QVERIFY(FilmStockHelper::instance()->isKnownStockName(xml.readElementText()));
            }
        }
        // The loop also ends on malformed XML, so without this check a broken file could pass for
        // a complete one.
        QVERIFY(!xml.hasError());
        QCOMPARE(presets, 7);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        const QString folder = TestEnvironment::scratchFolder("cli");
        // A plain file takes the name the tool needs for its folder, which forces the write to
        // fail and gives the exit code 1 row its case.
        QFile blocker(TestEnvironment::scratchFolder("cli-blocked") + "/Zentarine");
        blocker.open(QIODevice::WriteOnly);
        QTest::newRow("writes a data root") << QStringList{folder} << 0;
        QTest::newRow("no folder") << QStringList{} << 2;
        QTest::newRow("two folders") << QStringList{folder, folder} << 2;
        QTest::newRow("data root is a file") << QStringList{QFileInfo(blocker).absolutePath()} << 1;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess tool;
        tool.start(TestEnvironment::buildProgram("tools/velora-make-dataroot"), arguments);
        // Also false when the program could not be started, so a missing build stops the test
        // here.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exitCode);
        if (exitCode == 0) {
            QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), arguments.first() + "/Zentarine\n");
            const QString written = arguments.first() + "/Zentarine";
            const QMap<QString, QByteArray> expected = digests(root());
            const QMap<QString, QByteArray> actual = digests(written);
            // Comparing the names first ensures that each lookup in the loop finds an entry
            // instead of a default empty digest.
            QCOMPARE(actual.keys(), expected.keys());
            for (const QString& file : expected.keys()) {
                // TIFF files carry the process's display resolution; their pictures must match.
                if (file.endsWith(".vlthumb") || file.contains("placeholder"))
                    QCOMPARE(QImage(written + file), QImage(root() + file));
                else
                    QCOMPARE(actual.value(file), expected.value(file));
            }
        }
    }
};

// Supplies main() with an application object. The moc include after it is required because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestDataRootGenerator)
#include "tst_datarootgenerator.moc"
