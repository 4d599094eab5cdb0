/*
 * Turns a stock code and a camera profile value into file paths under the data root, and reads
 * those files into tables of floats. A missing root folder or an unknown profile yields a null
 * path, which the readers pass on as a null result. The profile transform, stock LUT and grain
 * curve share one checked read that limits the size, undoes the byte substitution and tests the
 * numbers. The stock map is filled once at construction and only read afterwards, while the camera
 * catalogue is loaded when a profile path first needs it.
 */
#include "film/FilmStockHelper.h"

#include "film/CameraListHelper.h"
#include "film/FilmStock.h"
#include "platform/ProgramDataFolder.h"
#include "records/BoundedFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace Velora {

FilmStockHelper* FilmStockHelper::instance()
{
    static FilmStockHelper helper;
    return &helper;
}

FilmStockHelper::FilmStockHelper()
{
    for (const FilmStock& stock : FilmStockTable)
        m_stocks.insert(QLatin1String(stock.displayName), QLatin1String(stock.code));
}

QString FilmStockHelper::codeForStockName(const QString& displayName) const
{
    // The fallback is not one of the table's codes, so isKnownStockName rejects it and
    // stockNameForCode turns it into the default stock's name.
    return m_stocks.value(displayName, QStringLiteral("5204"));
}

QString FilmStockHelper::stockNameForCode(const QString& code) const
{
    const QString name = m_stocks.key(code);
    return name.isEmpty() ? QLatin1String(DefaultFilmStock.displayName) : name;
}

bool FilmStockHelper::isBlackAndWhite(const std::string& code)
{
    return std::any_of(std::begin(FilmStockTable), std::end(FilmStockTable),
                       [&code](const FilmStock& stock) { return stock.blackAndWhite && code == stock.code; });
}

bool FilmStockHelper::isKnownStockName(const QString& stockName) const
{
    // Searches the map's values, not its keys: "FujiVelvia100" is known, "FJ Velv 100" is not.
    return !m_stocks.key(stockName).isEmpty();
}

QString* FilmStockHelper::dataRootPath() const
{
    const QString folder = programDataFolder();
    if (folder.isEmpty())
        return nullptr;
    return new QString(folder + QStringLiteral("/Zentarine"));
}

QString* FilmStockHelper::existingDataRoot() const
{
    QString* root = dataRootPath();
    if (root && !QFileInfo(*root).isDir()) {
        delete root;
        return nullptr;
    }
    return root;
}

bool FilmStockHelper::isProfileInstalled(const ProfileInfo& profile) const
{
    const std::unique_ptr<QString> root(existingDataRoot());
    if (!root)
        return false;
    // The folder alone counts, so true does not promise a transform for every stock.
    if (QFileInfo(*root + QStringLiteral("/Profiles/") + QString::fromUtf8(profile.transformStem)).isDir())
        return true;
    // The default stock's LUT stands for the whole set, as in "<stem>_5207.bin".
    return QFileInfo::exists(*root + QStringLiteral("/LUTS_V1/") + QString::fromUtf8(profile.lutStem) +
                             QLatin1Char('_') + QLatin1String(DefaultFilmStock.code) +
                             QStringLiteral(".bin"));
}

QString* FilmStockHelper::dataFilePath(const std::string& stockCode, int32_t profileId, bool lut) const
{
    const std::unique_ptr<QString> root(existingDataRoot());
    if (!root)
        return nullptr;
    CameraListHelper* catalogue = CameraListHelper::instance();
    // A failed load leaves the catalogue empty, so the lookup below gives null and the next call
    // tries again.
    if (!catalogue->isLoaded())
        catalogue->load();
    // The record belongs to the catalogue and must not be deleted here.
    const ProfileInfo* profile = catalogue->getProfile(profileId);
    if (!profile)
        return nullptr;
    const QString code = QString::fromStdString(stockCode);
    // The multi-argument arg() substitutes in one pass, so a "%1" inside the root or a stem stays
    // literal.
    if (lut)
        return new QString(
            QStringLiteral("%1/%2/%3_%4.bin")
                .arg(*root, QStringLiteral("LUTS_V1"), QString::fromUtf8(profile->lutStem), code));
    const QString stem = QString::fromUtf8(profile->transformStem);
    return new QString(
        QStringLiteral("%1/%2/%3/%4_%5.tin").arg(*root, QStringLiteral("Profiles"), stem, stem, code));
}

QString* FilmStockHelper::grainCurvePath(const std::string& stockCode) const
{
    const std::unique_ptr<QString> root(existingDataRoot());
    if (!root)
        return nullptr;
    return new QString(QStringLiteral("%1/%2/%3.emoGrain")
                           .arg(*root, QStringLiteral("Resources"), QString::fromStdString(stockCode)));
}

QByteArray* FilmStockHelper::readDataFile(const std::string& path, qint64 largestBytes)
{
    const QString name = QString::fromStdString(path);
    auto contents = std::make_unique<QByteArray>();
    QString failure;
    if (!BoundedFile::read(name, largestBytes, contents.get(), &failure)) {
        // A missing file is a route not installed; anything else there is a damaged installation.
        if (QFileInfo::exists(name))
            qWarning().noquote() << "Film data file not read:" << name << "-" << failure;
        return nullptr;
    }
    // A grain curve file of 3501 bytes gives n = 3072, with its table in bytes 3072 to 3327. A
    // file of 429 bytes or fewer is returned undecoded, and payloadSize reports 0 for it.
    const int n = contents->size() - TailSize;
    if (n > 0) {
        // Only the block's first 256 bytes serve as the table; the block stays as it is.
        uchar* bytes = reinterpret_cast<uchar*>(contents->data());
        uchar table[256];
        std::memcpy(table, bytes + n, sizeof(table));
        for (int i = 0; i < n; ++i)
            bytes[i] = table[bytes[i]];
    }
    return contents.release();
}

QByteArray* FilmStockHelper::readCheckedDataFile(const QString* path, int payload)
{
    if (!path)
        return nullptr;
    // The read refuses anything above payload plus block and the size test anything below, so only
    // the exact length passes: 3146157 bytes for a LUT. The size test must stay ahead of the float
    // scan, which does no bounds check.
    std::unique_ptr<QByteArray> contents(readDataFile(path->toStdString(), qint64(payload) + TailSize));
    // The block at the end is not data: a file whose decoded part is short is refused, as is one
    // whose numbers would reach the grade as NaN or infinity.
    if (!contents || payloadSize(*contents) < payload ||
        !holdsFiniteFloats(contents->constData(), payload / int(sizeof(float))))
        return nullptr;
    return contents.release();
}

QByteArray* FilmStockHelper::readProfileTransform(const std::string& stockCode, int32_t profileId) const
{
    const std::unique_ptr<QString> path(dataFilePath(stockCode, profileId, false));
    // The result still carries its block, so its size() is 429 more than LutBytes.
    return readCheckedDataFile(path.get(), LutBytes);
}

float* FilmStockHelper::readStockLUT(const std::string& stockCode, int32_t profileId) const
{
    const std::unique_ptr<QString> path(dataFilePath(stockCode, profileId, true));
    const std::unique_ptr<QByteArray> contents(readCheckedDataFile(path.get(), LutBytes));
    if (!contents)
        return nullptr;
    float* lut = static_cast<float*>(std::malloc(size_t(LutBytes)));
    if (!lut)
        return nullptr;
    // The file holds offsets from the base grid, blue fastest; the texture wants red fastest.
    const char* offsets = contents->constData();
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    for (int r = 0; r < LutSize; ++r) {
        for (int g = 0; g < LutSize; ++g) {
            for (int b = 0; b < LutSize; ++b) {
                // Entry r=1, g=2, b=3 is read from index 4096 + 128 + 3 = 4227 and written to
                // index 12288 + 128 + 1 = 12417.
                const char* in = offsets + size_t(r * 4096 + g * 64 + b) * 12;
                float* out = lut + size_t(b * 4096 + g * 64 + r) * 3;
                // The base grid stops short of 1: r = 63 gives 64512 / 65535, about 0.984, so full
                // white needs a positive offset. The clamp would let NaN through, which the finite
                // check has already ruled out.
                out[0] = clamp01(float(r) * 1024.0f / 65535.0f + littleEndianFloat(in));
                out[1] = clamp01(float(g) * 1024.0f / 65535.0f + littleEndianFloat(in + 4));
                out[2] = clamp01(float(b) * 1024.0f / 65535.0f + littleEndianFloat(in + 8));
            }
        }
    }
    return lut;
}

QByteArray* FilmStockHelper::readGrainCurve(const std::string& stockCode) const
{
    const std::unique_ptr<QString> path(grainCurvePath(stockCode));
    return readCheckedDataFile(path.get(), GrainCurveBytes);
}

float FilmStockHelper::littleEndianFloat(const char* bytes)
{
    // Works at any alignment, so callers may point anywhere in a byte array.
    return qFromLittleEndian<float>(bytes);
}

bool FilmStockHelper::holdsFiniteFloats(const char* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(littleEndianFloat(bytes + size_t(i) * sizeof(float))))
            return false;
    }
    return true;
}

} // namespace Velora
