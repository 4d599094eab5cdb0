#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace Velora {

// The closed formulas behind the synthetic installation's film data, so that tests can
// compute every expected value. Channels, axes and files all differ from one another, so a
// reader that swaps any of them shows it; no table is an identity.
class FilmDataFormulas
{
public:
    using Rgb = std::array<float, 3>;

    // What shapes one stock's look for one camera profile.
    struct LookParameters
    {
        Rgb cameraGains;  // the profile's camera step, per channel
        float contrast;   // S-curve strength, 0..1
        float saturation; // 1 keeps the colour, 0 gives grey
        float warmth;     // highlights warmer, shadows cooler by this much
        bool mono;        // black-and-white stock: red = green = blue
    };

    // The camera profiles of the synthetic catalogue, with their camera steps.
    struct Profile
    {
        const char* manufacturer;
        const char* model;
        const char* modelId;
        const char* abbreviation;
        const char* name;
        const char* lutStem;
        const char* transformStem;
        const char* id;
        Rgb cameraGains;
        enum Route
        {
            Transforms,
            Luts,
            NotInstalled
        } route;
    };
    static const QList<Profile>& profiles();

    static LookParameters lookParameters(const QString& profileId, const QString& stockCode);
    // The finished film look of a camera colour (0..1 per channel): camera step, an S-curve on
    // the brightness, slightly less colour around it and a warm/cool split by brightness,
    // clamped to 0..1.
    static Rgb look(const LookParameters& parameters, float r, float g, float b);

    // A 64-point LUT grid: node k stands for the input k / 63.
    static constexpr int LutSize = 64;
    static Rgb lutNodeValue(const LookParameters& parameters, int r, int g, int b);
    // The base grid the stock LUT files store offsets from: k x 1024 / 65535.
    static float lutGridValue(int k) { return float(k) * 1024.0f / 65535.0f; }
    // The offsets a stock LUT file stores at node (r, g, b): node value minus base grid.
    static Rgb lutOffset(const LookParameters& parameters, int r, int g, int b);
    // Decoded contents: a transform in texture order (red fastest) and a stock LUT's offsets
    // in file order (blue fastest), 64^3 little-endian float triples each.
    static QByteArray transformPayload(const QString& profileId, const QString& stockCode);
    static QByteArray lutPayload(const QString& profileId, const QString& stockCode);

    // Grain strength of a stock at brightness entry i (0..255): strongest in the midtones,
    // different per channel and stock.
    static Rgb grainCurveValue(const QString& stockCode, int i);
    static QByteArray grainCurvePayload(const QString& stockCode);

    // The installed grain plates and how each is stored.
    struct Plate
    {
        const char* name;
        uint32_t pixelFormat;
        uint32_t width;
        uint32_t height;
        uint32_t seed;
    };
    static const QList<Plate>& plates();
    static const Plate* plate(const QString& name);
    // Seeded noise around 128, channel c of pixel (x, y) as the loaded image holds it (red,
    // green, blue); alpha, where stored, is 255 - red.
    static uint8_t grainPlateValue(const Plate& plate, uint32_t x, uint32_t y, int c);
    // The pixels in the plate's stored order and format.
    static QByteArray grainPlatePixels(const Plate& plate);

    // The camera's CV/log curve pair: code value cv to log10(0.001 + cv^gamma) with a gamma per
    // channel, and its inverse over the log range -3..3.
    static constexpr int LogTableEntries = 65536;
    static Rgb cvToLogValue(int k);
    static Rgb logToCvValue(int k);
    static QByteArray cvToLogTable();
    static QByteArray logToCvTable();
    static Rgb logGammas() { return {2.2f, 2.25f, 2.3f}; }

    // The 429-byte block ending every data file: its first 256 bytes a seeded permutation
    // (never the identity) that decodes the file, the rest seeded filler.
    static QByteArray substitutionBlock(uint32_t seed);
    // A stable seed for a file name (not Qt's per-process hash).
    static uint32_t seedOf(const QString& text);
    // Seeded noise: a well-mixed 32-bit hash of its inputs.
    static uint32_t hash(uint32_t a, uint32_t b, uint32_t c, uint32_t seed);

private:
    static int stockIndex(const QString& stockCode);
};

} // namespace Velora
