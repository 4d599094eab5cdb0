/*
 * Exercises the film grain chain from file to cache: raw plates are written with known bytes,
 * loaded as RawImage, scaled and normalised by GrainMap, paired with a GrainCurve and shared
 * through GrainMapCache. Expected bytes are recomputed from the functions that filled the plates,
 * so no reference pictures are stored. The tests share one ProgramData folder, filled once before
 * the first test, and the loaders find it through the PROGRAMDATA environment variable.
 * Constructors report failure through a flag or a query rather than by throwing, so a test checks
 * that before it reads pixels.
 */
#include "film/GrainCurve.h"
#include "film/GrainMap.h"
#include "film/GrainMapCache.h"
#include "film/RawImage.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <memory>
#include <thread>

using namespace Velora;
using Velora::Test::TestEnvironment;

namespace {

// Taken once at start-up, so cleanup() still knows the folder after a test has pointed PROGRAMDATA
// elsewhere.
const QString ProgramData = TestEnvironment::programDataFolder();

DataRootGenerator generator()
{
    return DataRootGenerator(ProgramData);
}

// Absolute form of the path that writePlate() passes relative to the data root. Both go through
// grainPlatePath(), so a plate is read from where it was written. The tests rely on "bad" mapping
// to Resources/bad.bin.
std::string platePath(const QString& name)
{
    return (generator().dataRoot() + "/" + DataRootGenerator::grainPlatePath(name)).toStdString();
}

using PixelFunction = std::function<uint8_t(uint32_t x, uint32_t y, int c)>;

// A red, green, blue plate (format 0) in the resources folder.
bool writePlate(const QString& name, uint32_t width, uint32_t height, const PixelFunction& pixel)
{
    // Rows run from top to bottom with three bytes per pixel and no padding between rows, so a 48
    // x 24 plate holds 3456 bytes.
    QByteArray pixels;
    pixels.reserve(int(width * height * 3));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                pixels.append(char(pixel(x, y, c)));
        }
    }
    return generator().writeDataFile(DataRootGenerator::grainPlatePath(name),
                                     DataRootGenerator::rawImageFile(0, width, height, pixels));
}

std::unique_ptr<RawImage> loadPlate(const QString& name)
{
    // A RawImage exists even when loading fails, so the flag decides: callers get either a usable
    // image or null, never a half-loaded one.
    bool ok = false;
    auto image = std::make_unique<RawImage>(&ok, platePath(name));
    return ok ? std::move(image) : nullptr;
}

// A repeatable pattern: the same position and channel give the same byte, so a test can recompute
// what it wrote instead of keeping a copy. The channel takes part in the hash, which lets swapped
// channels show up as mismatches.
uint8_t noise(uint32_t x, uint32_t y, int c)
{
    return uint8_t(FilmDataFormulas::hash(x, y, uint32_t(c), 99));
}

// The scaled plate has four bytes per pixel although the plates written here have three. In a map
// 40 wide, pixel (3, 2) starts at byte (2 * 40 + 3) * 4 = 332.
uint8_t scaledValue(const GrainMap& map, uint32_t x, uint32_t y, int c)
{
    return map.scaledPlate().data[(size_t(y) * map.width() + x) * 4 + size_t(c)];
}

} // namespace

// Qt Test calls the private slots in the order they are declared and feeds a test from the slot of
// the same name ending in _data, one run per row.
class TestGrain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. The installed plates, the curves and the cache tests read the
    // film data written here.
    void initTestCase() { QVERIFY(DataRootGenerator(TestEnvironment::programDataFolder()).writeFilmData()); }
    // Runs after each test and each data row, also after a failed one, so a redirected PROGRAMDATA
    // cannot leak into the next test.
    void cleanup() { qputenv("PROGRAMDATA", ProgramData.toUtf8()); }

    // Two pixels are enough to show the byte order and the step from one pixel to the next.
    // Formats 1, 2 and 4 swap the first and third byte of a pixel (0a 14 1e becomes 1e 14 0a) and
    // leave a fourth byte in place. After loading, only two formats remain: 0 for three bytes per
    // pixel and 3 for four.
    void pixelFormats_data()
    {
        QTest::addColumn<uint>("format");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("loaded");
        QTest::addColumn<int>("loadedFormat");
        const QByteArray rgb("\x0a\x14\x1e\x32\x3c\x46", 6);
        const QByteArray bgr("\x1e\x14\x0a\x46\x3c\x32", 6);
        const QByteArray rgba("\x0a\x14\x1e\x28\x32\x3c\x46\x50", 8);
        const QByteArray bgra("\x1e\x14\x0a\x28\x46\x3c\x32\x50", 8);
        QTest::newRow("0 rgb") << 0u << rgb << rgb << 0;
        QTest::newRow("1 bgr") << 1u << rgb << bgr << 0;
        QTest::newRow("2 bgra") << 2u << rgba << bgra << 3;
        QTest::newRow("3 rgba") << 3u << rgba << rgba << 3;
        QTest::newRow("4 bgra") << 4u << rgba << bgra << 3;
        QTest::newRow("5 rgba") << 5u << rgba << rgba << 3;
    }
    void pixelFormats()
    {
        QFETCH(uint, format);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, loaded);
        QFETCH(int, loadedFormat);
        QVERIFY(generator().writeDataFile("Resources/format.bin",
                                          DataRootGenerator::rawImageFile(format, 2, 1, stored)));
        bool ok = false;
        const RawImage image(&ok, platePath("format"));
        QVERIFY(ok);
        QCOMPARE(image.width(), 2u);
        QCOMPARE(image.height(), 1u);
        // The picture is 2 x 1, so half the stored size is one pixel: 6 bytes give 3 per pixel and
        // 24 bits, 8 bytes give 4 and 32 bits.
        QCOMPARE(int(image.bytesPerPixel()), stored.size() / 2);
        QCOMPARE(int(image.bitsPerPixel()), stored.size() / 2 * 8);
        QCOMPARE(image.bitsPerChannel(), 8u);
        QCOMPARE(image.pixelFormat(), loadedFormat);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.pixels()), loaded.size()), loaded);
    }

    // An encoded row is written through writeDataFile(), the others as they stand through
    // writeFile(). An empty message means that the row expects no debug output.
    void rawImageBadInput_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("encoded");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("loads");
        // Exactly what 2 x 2 pixels of three bytes need, so the valid row has nothing to spare and
        // removing one byte is already too short.
        const QByteArray pixels(12, 'p');
        auto image = [&](uint32_t format, uint32_t w, uint32_t h, const QByteArray& magic = "ZTIF") {
            return DataRootGenerator::rawImageFile(format, w, h, pixels, magic);
        };
        QTest::newRow("valid") << image(0, 2, 2) << true << "" << true;
        // No pixel bytes are needed, and the 12 that follow the header do no harm. An empty image
        // loads; it is GrainMap that refuses it, as unscalablePlates() shows.
        QTest::newRow("zero width") << image(0, 0, 2) << true << "" << true;
        QTest::newRow("wrong magic") << image(0, 2, 2, "ZTIX") << true << "Invalid header!" << false;
        QTest::newRow("lower-case magic") << image(0, 2, 2, "ztif") << true << "Invalid header!" << false;
        // The formats that load are 0 to 5, so 6 is the first value past the range.
        QTest::newRow("format 6") << image(6, 2, 2) << true << "Invalid pixel format!" << false;
        QTest::newRow("format 7") << image(7, 2, 2) << true << "Invalid pixel format!" << false;
        QTest::newRow("format 8") << image(8, 2, 2) << true << "Invalid pixel format!" << false;
        QTest::newRow("format all ones")
            << image(0xFFFFFFFF, 2, 2) << true << "Invalid pixel format!" << false;
        QTest::newRow("one pixel byte short")
            << image(0, 2, 2).chopped(1) << true << "Failed to convert to RGB!" << false;
        // Format 3 needs 2 * 2 * 4 = 16 bytes and only 12 are there.
        QTest::newRow("4-byte format on 3-byte data")
            << image(3, 2, 2) << true << "Failed to convert to RGB!" << false;
        // In 32 bits this product wraps to 1 pixel, or 3 bytes, which the 12 bytes would satisfy.
        // The size has to be worked out without wrapping for the image to be refused.
        QTest::newRow("width x height overflows")
            << image(0, 0xFFFFFFFF, 0xFFFFFFFF) << true << "Failed to convert to RGB!" << false;
        // 0x40000001 pixels of four bytes are 0x100000004 bytes, which wraps to 4 in 32 bits and
        // would seem to fit.
        QTest::newRow("huge height") << image(2, 1, 0x40000001) << true << "Failed to convert to RGB!"
                                     << false;
        QTest::newRow("header cut after the size")
            << image(0, 2, 2).left(16) << true << "Invalid header!" << false;
        // With a size of 0 x 0 no pixels can be missing, so the length of the header alone decides
        // this row.
        QTest::newRow("header one byte short")
            << image(0, 0, 0).left(1023) << true << "Invalid header!" << false;
        // A header that fits only with the substitution block counted is not a header.
        QTest::newRow("shorter than the block")
            << image(0, 0, 0).left(400) << false << "Invalid header!" << false;
        QTest::newRow("empty file") << QByteArray() << false << "Invalid header!" << false;
    }
    void rawImageBadInput()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, encoded);
        QFETCH(QString, message);
        QFETCH(bool, loads);
        const QString relative = "Resources/bad.bin";
        QVERIFY(encoded ? generator().writeDataFile(relative, file) : generator().writeFile(relative, file));
        // The message has to be announced before the image is constructed. Qt Test also fails the
        // row if the message never arrives, so this checks the reason for the refusal and not just
        // the refusal.
        if (!message.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        // Starts as the opposite of the expected result, so the row passes only if the constructor
        // really sets the flag.
        bool ok = !loads;
        const RawImage image(&ok, platePath("bad"));
        QCOMPARE(ok, loads);
    }

    void rawImageMissingFile()
    {
        bool ok = true;
        const RawImage image(&ok, platePath("does-not-exist"));
        QVERIFY(!ok);
        QCOMPARE(image.pixelFormat(), -1);
        // A folder with a plate's name exists as a path but cannot be read as a file, and must be
        // refused like a missing one.
        QVERIFY(QDir().mkpath(generator().dataRoot() + "/Resources/folder.bin"));
        const RawImage folder(&ok, platePath("folder"));
        QVERIFY(!ok);
    }

    void installedPlates_data()
    {
        QTest::addColumn<QString>("name");
        // The rows come from the table that the generator's formulas use, so a plate added there
        // is tested without a change here.
        for (const auto& plate : FilmDataFormulas::plates())
            QTest::newRow(plate.name) << QString(plate.name);
    }
    void installedPlates()
    {
        QFETCH(QString, name);
        const FilmDataFormulas::Plate* formula = FilmDataFormulas::plate(name);
        bool ok = false;
        // loadGrainPlate() takes only the plate's name and finds the folder itself. The caller
        // owns the returned image.
        const std::unique_ptr<RawImage> image(loadGrainPlate(name.toStdString(), &ok));
        QVERIFY(image && ok);
        QCOMPARE(image->width(), formula->width);
        QCOMPARE(image->height(), formula->height);
        const uint32_t bytes = image->bytesPerPixel();
        // Differences are counted and compared once at the end, which avoids a Qt Test check for
        // each byte of a large plate.
        int mismatches = 0;
        for (uint32_t y = 0; y < image->height(); ++y) {
            for (uint32_t x = 0; x < image->width(); ++x) {
                for (uint32_t c = 0; c < bytes; ++c)
                    mismatches += image->pixels()[(y * image->width() + x) * bytes + c] !=
                                  FilmDataFormulas::grainPlateValue(*formula, x, y, int(c));
            }
        }
        QCOMPARE(mismatches, 0);
    }

    void platesWithoutDataRoot()
    {
        // The plate is installed in the usual folder, so the load can fail only if the environment
        // is read again at the call and not remembered from earlier tests. cleanup() puts the
        // variable back.
        qputenv("PROGRAMDATA", TestEnvironment::scratchFolder("empty-programdata").toUtf8());
        bool ok = true;
        const std::unique_ptr<RawImage> image(loadGrainPlate("CP35", &ok));
        QVERIFY(!ok);
    }

    void grainCurves()
    {
        GrainCurve curve("KodakTriX");
        QVERIFY(curve.load());
        QCOMPARE(curve.stockCode(), std::string("KodakTriX"));
        // The first two, a middle and the last entry of the curve. The three channels of an entry
        // lie together, so entry 128 starts at index 384.
        for (int i : {0, 1, 128, 255}) {
            const FilmDataFormulas::Rgb expected = FilmDataFormulas::grainCurveValue("KodakTriX", i);
            for (int c = 0; c < 3; ++c)
                QCOMPARE(curve.data()[i * 3 + c], expected[c]);
        }
        GrainCurve missing("NoSuchStock");
        QVERIFY(!missing.load());
        QCOMPARE(missing.data(), nullptr);
    }

    // Reducing keeps the whole plate: 4096 to 1920 is a factor of 0.46875, and 2048 rows become
    // 960. Enlarging keeps a centre crop of about the plate's own size: 2048 to 4000 is a factor
    // of 1.953125, 2048 divided by it leaves 1048 whole pixels, and these enlarge to 2046.
    void mapSizes_data()
    {
        QTest::addColumn<uint>("plateWidth");
        QTest::addColumn<uint>("plateHeight");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("mapWidth");
        QTest::addColumn<uint>("mapHeight");
        QTest::newRow("4096x2048 to 1920: whole plate scaled") << 4096u << 2048u << 1920u << 1920u << 960u;
        QTest::newRow("2048x1024 to 4000: centre crop") << 2048u << 1024u << 4000u << 2046u << 1023u;
        QTest::newRow("same size") << 64u << 32u << 64u << 64u << 32u;
        // A third of 200 rows is 66.67, which must give 67 and not be cut to 66.
        QTest::newRow("height rounds up") << 300u << 200u << 100u << 100u << 67u;
        // Enlarged by 2: the centre crop is a single pixel.
        QTest::newRow("plate narrower than the margin") << 3u << 2u << 6u << 2u << 2u;
    }
    void mapSizes()
    {
        QFETCH(uint, plateWidth);
        QFETCH(uint, plateHeight);
        QFETCH(uint, width);
        QFETCH(uint, mapWidth);
        QFETCH(uint, mapHeight);
        QVERIFY(writePlate("sized", plateWidth, plateHeight, noise));
        const auto plate = loadPlate("sized");
        QVERIFY(plate);
        GrainMap map(plate.get(), width);
        QVERIFY(map.isScaled());
        QCOMPARE(map.width(), mapWidth);
        QCOMPARE(map.height(), mapHeight);
        QCOMPARE(map.scaledPlate().width, mapWidth);
        QCOMPARE(map.scaledPlate().height, mapHeight);
        // Construction only scales. The factor stays at -1 and there is no grain data until
        // allocate() and normalize() have run, in that order.
        QCOMPARE(map.normalizationFactor(), -1.0f);
        QCOMPARE(map.data(), nullptr);
        QVERIFY(map.allocate());
    }

    // At a factor of 1 the resampling must give back the plate's bytes unchanged, in the same
    // channel order. The normalisation test depends on this to place exact values in a map.
    void sameSizeKeepsEveryChannel()
    {
        QVERIFY(writePlate("copy", 48, 24, noise));
        const auto plate = loadPlate("copy");
        GrainMap map(plate.get(), 48);
        QVERIFY(map.isScaled());
        int mismatches = 0;
        for (uint32_t y = 0; y < 24; ++y) {
            for (uint32_t x = 0; x < 48; ++x) {
                for (int c = 0; c < 3; ++c)
                    mismatches += scaledValue(map, x, y, c) != noise(x, y, c);
            }
        }
        QCOMPARE(mismatches, 0);
    }

    // The margin is the plate wrapped around (the 3 x 3 tiling's centre plus 10 pixels), so
    // the grain tiles without a seam.
    void marginWrapsAround()
    {
        QVERIFY(writePlate("wrap", 80, 40, noise));
        const auto plate = loadPlate("wrap");
        GrainMap map(plate.get(), 40);
        QVERIFY(map.isScaled());
        QCOMPARE(map.width(), 40u);
        QCOMPARE(map.height(), 20u);
        // The padded 100 x 60 plane scales to 50 x 30; the map is its centre from (5, 5).
        int mismatches = 0;
        for (int c = 0; c < 3; ++c) {
            // OpenCV takes rows before columns here and in at(), but width before height in Rect
            // and Size.
            cv::Mat plane(40, 80, CV_8UC1);
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 80; ++x)
                    plane.at<uint8_t>(y, x) = noise(uint32_t(x), uint32_t(y), c);
            }
            cv::Mat tiled, scaled;
            cv::repeat(plane, 3, 3, tiled);
            // The centre tile starts at (80, 40), and 10 pixels of margin move the cut to (70,
            // 30). The margin matters because the filter reads neighbours: map column 0 is scaled
            // column 5, centred at 10.5 in the padded plane, and uses columns 7 to 14, of which 7
            // to 9 are wrapped pixels.
            cv::resize(tiled(cv::Rect(70, 30, 100, 60)), scaled, cv::Size(50, 30), 0, 0, cv::INTER_LANCZOS4);
            for (uint32_t y = 0; y < 20; ++y) {
                for (uint32_t x = 0; x < 40; ++x)
                    mismatches += scaledValue(map, x, y, c) != scaled.at<uint8_t>(int(y) + 5, int(x) + 5);
            }
        }
        QCOMPARE(mismatches, 0);
    }

    // Grain is (value - lowest) / (highest - lowest), with the range taken from the first 250
    // pixels. Later values are not clamped: with a range of 50 to 150, 0 becomes -0.5 and 255
    // becomes 2.05.
    void normalisation_data()
    {
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<QVector<uint8_t>>("bytes");
        QTest::addColumn<QVector<float>>("grain");
        // 500 pixels: the first 250 (ten rows) hold 50 and 150, the rest 0 and 255.
        QTest::newRow("range of the first 250 pixels")
            << 25u << 20u << QVector<uint8_t>{50, 150, 0, 255}
            << QVector<float>{0.0f, 1.0f, -50.0f * 2.55f / 255.0f, 205.0f * 2.55f / 255.0f};
        // Fewer pixels than samples: only the map's own pixels count.
        QTest::newRow("small map") << 10u << 5u << QVector<uint8_t>{100, 200, 100, 200}
                                   << QVector<float>{0.0f, 1.0f, 0.0f, 1.0f};
        // A range of zero cannot be divided by, so the values are only brought to the scale of 0
        // to 1: 128 / 255.
        QTest::newRow("flat plate") << 20u << 20u << QVector<uint8_t>{128, 128, 128, 128}
                                    << QVector<float>{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f,
                                                      128.0f / 255.0f};
    }
    void normalisation()
    {
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(QVector<uint8_t>, bytes);
        QFETCH(QVector<float>, grain);
        // bytes[0], bytes[1] alternate in the first 250 pixels, bytes[2], bytes[3] after them.
        const uint32_t w = width;
        // The map is asked for at the plate's own width, so these bytes reach normalize() unscaled
        // and in this order.
        QVERIFY(writePlate("normal", width, height, [&](uint32_t x, uint32_t y, int) {
            const uint32_t i = y * w + x;
            return bytes[int((i < 250 ? 0 : 2) + (i % 2))];
        }));
        const auto plate = loadPlate("normal");
        GrainMap map(plate.get(), width);
        map.normalize(1.0);
        QCOMPARE(map.normalizationFactor(), -1.0f); // nothing to write into before allocate()
        QVERIFY(map.allocate());
        map.normalize(1.0);
        QCOMPARE(map.normalizationFactor(), 1.0f);
        const uint32_t count = width * height;
        // The first two and last two pixels cover all four byte values when the map has more than
        // 250 pixels. In the 50-pixel map they all fall in the first group.
        for (uint32_t i : {0u, 1u, count - 2, count - 1}) {
            const int k = int((i < 250 ? 0 : 2) + (i % 2));
            // One is added on both sides because qFuzzyCompare() is relative and does not work
            // against an expected 0. The grain data has three floats per pixel, unlike the four
            // bytes of the scaled plate.
            for (int c = 0; c < 3; ++c)
                QVERIFY2(qFuzzyCompare(1.0f + map.data()[i * 3 + c], 1.0f + grain[k]),
                         qPrintable(QString::number(i)));
        }
    }

    void unscalablePlates_data()
    {
        QTest::addColumn<uint>("plateWidth");
        QTest::addColumn<uint>("plateHeight");
        QTest::addColumn<uint>("width");
        QTest::newRow("empty plate") << 0u << 0u << 100u;
        QTest::newRow("zero width asked") << 16u << 16u << 0u;
        QTest::newRow("wider than any texture") << 16u << 16u << GrainMap::MaxSize + 1;
        // One column enlarged to 1000 would make 20000 rows into 20 million. The width asked for
        // is acceptable, so the derived height must be checked as well.
        QTest::newRow("aspect gives a huge height") << 1u << 20000u << 1000u;
    }
    void unscalablePlates()
    {
        QFETCH(uint, plateWidth);
        QFETCH(uint, plateHeight);
        QFETCH(uint, width);
        QVERIFY(writePlate("unscalable", plateWidth, plateHeight, noise));
        const auto plate = loadPlate("unscalable");
        // The plate itself must load, so that the refusal below is known to come from GrainMap.
        QVERIFY(plate);
        QTest::ignoreMessage(QtDebugMsg, "Invalid dimensions in grain map!");
        GrainMap map(plate.get(), width);
        QVERIFY(!map.isScaled());
    }

    // The key is the plate, width and height joined by colons, with numbers written as they are,
    // negative ones included. The film stock is not part of it, which is why stocks share one map.
    void cacheKeys_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("key");
        QTest::newRow("CP35") << "CP35" << 1920 << 1080 << "CP35:1920:1080";
        QTest::newRow("CP16") << "CP16" << 1920 << 1080 << "CP16:1920:1080";
        QTest::newRow("negative") << "CP8" << -1 << 0 << "CP8:-1:0";
    }
    void cacheKeys()
    {
        QFETCH(QString, plate);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(GrainMapCache::grainMapKey(plate.toStdString(), width, height)), key);
    }

    void cacheReusesMapsAndSwitchesCurves()
    {
        GrainMapCache cache;
        GrainCurve* curve = nullptr;
        // One call returns a finished map: scaled, allocated, normalised and with the stock's
        // curve attached.
        GrainMap* map = cache.getGrainMap("CP35", "5207", 640, 360, &curve);
        QVERIFY(map);
        QCOMPARE(curve->stockCode(), std::string("5207"));
        QCOMPARE(map->curve(), curve);
        QCOMPARE(map->normalizationFactor(), 1.0f);
        QVERIFY(map->data());
        QCOMPARE(map->plate()->width(), 1024u);

        GrainCurve* triX = nullptr;
        // The same map comes back with another curve, so a caller still holding it from the
        // earlier request sees map->curve() change. The curve handed out through the last argument
        // is the one that belongs to the request.
        QCOMPARE(cache.getGrainMap("CP35", "KodakTriX", 640, 360, &triX), map);
        QCOMPARE(triX->stockCode(), std::string("KodakTriX"));
        QCOMPARE(map->curve(), triX);
        QCOMPARE(cache.getCurve("5207"), curve);

        // A stock without a curve fails and leaves the map's curve alone.
        GrainCurve* none = triX;
        // The pointer starts out non-null to show that a failed request clears it.
        QCOMPARE(cache.getGrainMap("CP35", "NoSuchStock", 640, 360, &none), nullptr);
        QCOMPARE(none, nullptr);
        QCOMPARE(map->curve(), triX);

        // The height is part of the key only.
        GrainMap* other = cache.getGrainMap("CP35", "5207", 640, 999);
        QVERIFY(other && other != map);
        QCOMPARE(other->height(), map->height());
        // The two keys give two maps, but both refer to one loaded plate.
        QCOMPARE(other->plate(), map->plate());
    }

    void cacheFailures()
    {
        GrainMapCache cache;
        QCOMPARE(cache.getGrainMap("CP99", "5207", 320, 180), nullptr);
        QCOMPARE(cache.getGrainMap("CP35", "5207", 0, 180), nullptr);
        QCOMPARE(cache.getGrainMap("CP35", "5207", -5, 180), nullptr);
        QCOMPARE(cache.getCurve("NoSuchStock"), nullptr);
        // A new map whose stock has no curve is kept; a later request with a curve gets it.
        QCOMPARE(cache.getGrainMap("CP16", "NoSuchStock", 320, 180), nullptr);
        GrainMap* map = cache.getGrainMap("CP16", "5213", 320, 180);
        QVERIFY(map);
        QCOMPARE(map->curve()->stockCode(), std::string("5213"));
        // Failures are not cached: a plate installed later is found.
        QVERIFY(writePlate("CP99", 32, 16, noise));
        QVERIFY(cache.getGrainMap("CP99", "5207", 320, 180));
        // The data folder is shared by the whole run, and CP99 has to be unknown again for
        // anything that expects it to be missing.
        QFile::remove(QString::fromStdString(platePath("CP99")));
    }

    void cacheServesThreadsAtOnce()
    {
        // All six threads want the same plate and size on an empty cache, so they compete to
        // create one map while asking for different curves.
        GrainMapCache cache;
        const char* stocks[] = {"5207", "KodakTriX", "Polaroid", "FujiNeopan", "5213", "KodakPortra"};
        GrainMap* maps[6] = {};
        GrainCurve* curves[6] = {};
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing it. A thread writes
        // only its own elements of the two arrays, so the test needs no lock.
        for (int i = 0; i < 6; ++i)
            threads.emplace_back(
                [&, i] { maps[i] = cache.getGrainMap("CP8", stocks[i], 500, 280, &curves[i]); });
        // The results are read only after all threads have ended. The checks stay on the main
        // thread, since a failing one returns from the function and would leave threads unjoined.
        for (std::thread& thread : threads)
            thread.join();
        // The curves are checked through the returned pointers. maps[0]->curve() depends on which
        // thread came last, so nothing is expected of it.
        for (int i = 0; i < 6; ++i) {
            QVERIFY(maps[i]);
            QCOMPARE(maps[i], maps[0]);
            QCOMPARE(curves[i]->stockCode(), std::string(stocks[i]));
        }
        QCOMPARE(maps[0]->normalizationFactor(), 1.0f);
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestGrain)
#include "tst_grain.moc"
