/*
 * Works out the synthetic film data from closed formulas and packs it as little-endian float
 * triples, plate pixels or a seeded substitution block. Value functions give one node or entry,
 * and the payload and table functions run them over a whole grid through lutBytes or rgbTable, so
 * one expected value can be had without building a file. A stock acts through its place in
 * FilmStockTable, a profile through its camera gains. Results depend on the arguments and constant
 * tables alone, so repeated calls give the same bytes.
 */
#include "tools/FilmDataFormulas.h"

#include "film/FilmStock.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace Velora {

namespace {

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float luma(const FilmDataFormulas::Rgb& c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// A monotonic S-curve through 0, 0.5 and 1: darker shadows, brighter highlights.
float sCurve(float x, float strength)
{
    // The added term is zero at 0, 0.5 and 1, and the slope at both ends is 1 - strength, so the
    // curve stays monotonic for strengths up to 1. With strength 0.4, 0.25 becomes 0.25 - 0.0375 =
    // 0.2125.
    return x + strength * x * (1.0f - x) * (2.0f * x - 1.0f);
}

void putFloat(char* out, float value)
{
    qToLittleEndian<float>(value, out);
}

// Writes 64^3 float triples; index(r, g, b) gives each node's place in the file.
template <typename Value, typename Index> QByteArray lutBytes(Value value, Index index)
{
    const int n = FilmDataFormulas::LutSize;
    // The buffer starts uninitialised, so index must map the 64^3 nodes one-to-one onto 0..262143;
    // a gap would leave random bytes in the file.
    QByteArray bytes(n * n * n * 12, Qt::Uninitialized);
    for (int r = 0; r < n; ++r) {
        for (int g = 0; g < n; ++g) {
            for (int b = 0; b < n; ++b) {
                const FilmDataFormulas::Rgb v = value(r, g, b);
                char* out = bytes.data() + size_t(index(r, g, b)) * 12;
                for (int c = 0; c < 3; ++c)
                    putFloat(out + 4 * c, v[c]);
            }
        }
    }
    return bytes;
}

// Entry k takes the 12 bytes from 12 * k: red, green, blue, four bytes each.
template <typename Value> QByteArray rgbTable(int entries, Value value)
{
    QByteArray bytes(entries * 12, Qt::Uninitialized);
    for (int k = 0; k < entries; ++k) {
        const FilmDataFormulas::Rgb v = value(k);
        for (int c = 0; c < 3; ++c)
            putFloat(bytes.data() + size_t(k) * 12 + 4 * c, v[c]);
    }
    return bytes;
}

// Advances the caller's state and returns it. The state must not be zero, because zero maps to
// itself and the sequence would never leave it.
uint32_t xorshift(uint32_t* state)
{
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

} // namespace

const QList<FilmDataFormulas::Profile>& FilmDataFormulas::profiles()
{
    // The two LX-2 profiles stand next to each other because the catalogue text groups profiles in
    // the order they come.
    static const QList<Profile> list = {
        {"Default",
         "Default",
         "DEF0",
         "null",
         "OT01",
         "OTLUT01",
         "OT01",
         "OT01",
         {1.0f, 1.0f, 1.0f},
         Profile::Transforms},
        {"Lumetra",
         "LX-2",
         "LMX2",
         "LX-2:Log",
         "Lumetra Log",
         "LMLUT01",
         "LM01",
         "LM01",
         {1.06f, 1.0f, 0.94f},
         Profile::Luts},
        {"Lumetra",
         "LX-2",
         "LMX2",
         "LX-2:Rec709",
         "Lumetra Rec709",
         "LMLUT02",
         "LM02",
         "LM02",
         {0.94f, 1.0f, 1.06f},
         Profile::NotInstalled},
    };
    return list;
}

int FilmDataFormulas::stockIndex(const QString& stockCode)
{
    for (int i = 0; i < FilmStockCount; ++i) {
        if (stockCode == QLatin1String(FilmStockTable[i].code))
            return i;
    }
    // An unknown code shares index 0 with the first stock, so it yields that stock's values rather
    // than an error.
    return 0;
}

FilmDataFormulas::LookParameters FilmDataFormulas::lookParameters(const QString& profileId,
                                                                  const QString& stockCode)
{
    const int i = stockIndex(stockCode);
    // Every stock gets its own strengths, so that no two stocks share a table.
    LookParameters parameters{{1.0f, 1.0f, 1.0f},
                              0.40f + 0.012f * float(i),
                              0.72f + 0.006f * float(i),
                              0.03f + 0.0015f * float(i),
                              FilmStockTable[i].blackAndWhite};
    // An id that matches no profile keeps gains of 1, the same look as the Default profile.
    for (const Profile& profile : profiles()) {
        if (profileId == QLatin1String(profile.id))
            parameters.cameraGains = profile.cameraGains;
    }
    return parameters;
}

FilmDataFormulas::Rgb FilmDataFormulas::look(const LookParameters& p, float r, float g, float b)
{
    // Clamped before the luma is taken, so that the S-curve gets an input within 0..1 even where a
    // gain of 1.06 pushes a channel past white.
    const Rgb camera{clamp01(r * p.cameraGains[0]), clamp01(g * p.cameraGains[1]),
                     clamp01(b * p.cameraGains[2])};
    const float y = luma(camera);
    if (p.mono) {
        const float v = clamp01(sCurve(y, p.contrast));
        return {v, v, v};
    }
    // The curve shapes the brightness; the colour around it is kept at a fixed, lower strength.
    const float curvedLuma = sCurve(y, p.contrast);
    Rgb curved;
    for (int c = 0; c < 3; ++c)
        curved[c] = curvedLuma + p.saturation * (camera[c] - y);
    // Zero at a curved brightness of 0.5, positive above and negative below. At 0.75 with warmth
    // 0.03 it is 0.015, added to red and taken from blue; green is left alone.
    const float tint = p.warmth * (2.0f * curvedLuma - 1.0f);
    return {clamp01(curved[0] + tint), clamp01(curved[1]), clamp01(curved[2] - tint)};
}

FilmDataFormulas::Rgb FilmDataFormulas::lutNodeValue(const LookParameters& parameters, int r, int g, int b)
{
    const float step = 1.0f / float(LutSize - 1);
    return look(parameters, float(r) * step, float(g) * step, float(b) * step);
}

FilmDataFormulas::Rgb FilmDataFormulas::lutOffset(const LookParameters& parameters, int r, int g, int b)
{
    const Rgb v = lutNodeValue(parameters, r, g, b);
    // The base grid ends at 63 * 1024 / 65535, about 0.984, not at 1, so a white node of value 1
    // still stores about 0.016. Offsets can be negative, and a reader must add the same grid back.
    return {v[0] - lutGridValue(r), v[1] - lutGridValue(g), v[2] - lutGridValue(b)};
}

QByteArray FilmDataFormulas::transformPayload(const QString& profileId, const QString& stockCode)
{
    const LookParameters parameters = lookParameters(profileId, stockCode);
    // Node (1, 0, 0) is triple 1 and node (0, 0, 1) is triple 4096; lutPayload has these two the
    // other way round.
    return lutBytes([&](int r, int g, int b) { return lutNodeValue(parameters, r, g, b); },
                    [](int r, int g, int b) { return b * LutSize * LutSize + g * LutSize + r; });
}

QByteArray FilmDataFormulas::lutPayload(const QString& profileId, const QString& stockCode)
{
    const LookParameters parameters = lookParameters(profileId, stockCode);
    return lutBytes([&](int r, int g, int b) { return lutOffset(parameters, r, g, b); },
                    [](int r, int g, int b) { return r * LutSize * LutSize + g * LutSize + b; });
}

FilmDataFormulas::Rgb FilmDataFormulas::grainCurveValue(const QString& stockCode, int i)
{
    const float amount = 0.12f + 0.005f * float(stockIndex(stockCode));
    const float x = float(i) / 255.0f;
    // A parabola from 0.25 at both ends to nearly 1 in the middle. At index 0 with entry 0 the
    // result is 0.03, 0.024 and 0.0375.
    const float shape = 0.25f + 0.75f * 4.0f * x * (1.0f - x);
    return {amount * shape, 0.8f * amount * shape, 1.25f * amount * shape};
}

QByteArray FilmDataFormulas::grainCurvePayload(const QString& stockCode)
{
    return rgbTable(256, [&](int i) { return grainCurveValue(stockCode, i); });
}

const QList<FilmDataFormulas::Plate>& FilmDataFormulas::plates()
{
    // Three stored formats, so that the reader's conversions all take part.
    static const QList<Plate> list = {
        {"CP35", 0, 1024, 576, 35},
        {"CP16", 1, 768, 432, 16},
        {"CP8", 4, 512, 288, 8},
    };
    return list;
}

const FilmDataFormulas::Plate* FilmDataFormulas::plate(const QString& name)
{
    for (const Plate& p : plates()) {
        if (name == QLatin1String(p.name))
            return &p;
    }
    // Callers must expect null for an unknown name; a found pointer stays valid because the list
    // is static.
    return nullptr;
}

uint8_t FilmDataFormulas::grainPlateValue(const Plate& plate, uint32_t x, uint32_t y, int c)
{
    if (c == 3)
        return uint8_t(255 - grainPlateValue(plate, x, y, 0));
    // Mostly grain shared by the channels, plus some of each channel's own.
    const uint32_t shared = hash(x, y, 3, plate.seed) & 0xFF;
    // The shared draw uses slot 3 of the hash, which no colour channel uses, so it stays separate
    // from each channel's own draw.
    const uint32_t own = hash(x, y, uint32_t(c), plate.seed) & 0xFF;
    // Adding 2 rounds to nearest; the largest sum, 1022 / 4, still gives 255.
    return uint8_t((3 * shared + own + 2) / 4);
}

QByteArray FilmDataFormulas::grainPlatePixels(const Plate& plate)
{
    const int bytesPerPixel = plate.pixelFormat <= 1 ? 3 : 4;
    const bool bgr = plate.pixelFormat == 1 || plate.pixelFormat == 2 || plate.pixelFormat == 4;
    QByteArray pixels(int(plate.width * plate.height) * bytesPerPixel, Qt::Uninitialized);
    char* out = pixels.data();
    for (uint32_t y = 0; y < plate.height; ++y) {
        for (uint32_t x = 0; x < plate.width; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                // Swaps red and blue for the blue-first formats and leaves alpha in fourth place:
                // CP8 stores channels 2, 1, 0, 3.
                const int channel = (bgr && c < 3) ? 2 - c : c;
                *out++ = char(grainPlateValue(plate, x, y, channel));
            }
        }
    }
    return pixels;
}

FilmDataFormulas::Rgb FilmDataFormulas::cvToLogValue(int k)
{
    // Entry 65535 is exactly 1. The 0.001 floor makes entry 0 come out at -3 instead of minus
    // infinity.
    const double cv = double(k) / 65535.0;
    const Rgb gammas = logGammas();
    Rgb v;
    for (int c = 0; c < 3; ++c)
        v[c] = float(std::log10(0.001 + std::pow(cv, double(gammas[c]))));
    return v;
}

FilmDataFormulas::Rgb FilmDataFormulas::logToCvValue(int k)
{
    // The divisor is 65536, so the last entry lies one step below 3. Entry 32768 stands for log 0,
    // a linear value of 0.999.
    const double linear = std::pow(10.0, -3.0 + double(k) * 6.0 / 65536.0) - 0.001;
    const Rgb gammas = logGammas();
    Rgb v;
    // Values not above zero skip the power, which gives NaN for a negative base and a fractional
    // exponent; everything above linear 1 is held at 1.
    for (int c = 0; c < 3; ++c)
        v[c] = linear > 0.0 ? float(std::min(1.0, std::pow(linear, 1.0 / double(gammas[c])))) : 0.0f;
    return v;
}

QByteArray FilmDataFormulas::cvToLogTable()
{
    return rgbTable(LogTableEntries, cvToLogValue);
}

QByteArray FilmDataFormulas::logToCvTable()
{
    return rgbTable(LogTableEntries, logToCvValue);
}

QByteArray FilmDataFormulas::substitutionBlock(uint32_t seed)
{
    QByteArray block(429, Qt::Uninitialized);
    uint32_t state = seed * 2654435761u + 0x6A09E667u;
    // A zero state would make xorshift return zeros for ever.
    if (state == 0)
        state = 1;
    uchar* table = reinterpret_cast<uchar*>(block.data());
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(i);
    // Only swaps entries, starting from 0..255 in order, so the table stays a permutation and the
    // encoding can be undone.
    for (int i = 255; i > 0; --i)
        std::swap(table[i], table[xorshift(&state) % uint32_t(i + 1)]);
    bool identity = true;
    for (int i = 0; i < 256 && identity; ++i)
        identity = table[i] == i;
    // One swap is enough to break an identity and keeps the permutation.
    if (identity)
        std::swap(table[0], table[1]);
    // The filler continues the shuffle's sequence, so the whole block follows from the seed.
    for (int i = 256; i < block.size(); ++i)
        table[i] = uchar(xorshift(&state));
    return block;
}

uint32_t FilmDataFormulas::seedOf(const QString& text)
{
    uint32_t h = 2166136261u;
    // Hashes the UTF-8 bytes, so non-ASCII names give the same seed on each run and platform; the
    // multiplication wraps at 32 bits.
    for (const char byte : text.toUtf8()) {
        h ^= uchar(byte);
        h *= 16777619u;
    }
    return h;
}

uint32_t FilmDataFormulas::hash(uint32_t a, uint32_t b, uint32_t c, uint32_t seed)
{
    // Using c + 1 keeps channel 0 from dropping out of the mix. The shifts and odd multiplications
    // that follow are reversible, so they spread the bits without merging values.
    uint32_t h = seed ^ (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ ((c + 1) * 0xC2B2AE3Du);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

} // namespace Velora
