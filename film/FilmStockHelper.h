#pragma once

#include "film/ProfileInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <string>

namespace Velora {

// The film-stock table (display names and stock codes) and the reader of the installation's
// film data files: stock LUTs, camera-profile transforms and grain curves. Every pointer it
// returns is a new object owned by the caller.
class FilmStockHelper
{
public:
    // The substitution block at the end of every data file.
    static constexpr int TailSize = 429;
    static constexpr int LutSize = 64;
    static constexpr int LutEntries = LutSize * LutSize * LutSize;
    static constexpr int LutBytes = LutEntries * 3 * int(sizeof(float));
    static constexpr int GrainCurveEntries = 256;
    static constexpr int GrainCurveBytes = GrainCurveEntries * 3 * int(sizeof(float));

    static FilmStockHelper* instance();

    // "5204" for a name the table does not hold.
    QString codeForStockName(const QString& displayName) const;
    // The default stock's name ("KD 5207 Vis3") for a code the table does not hold.
    QString stockNameForCode(const QString& code) const;
    // Whether a stock name as clip settings keep it (a stock code) is one of the table's codes.
    bool isKnownStockName(const QString& stockName) const;
    const QMap<QString, QString>& stocks() const { return m_stocks; }
    // Whether the table marks the stock of this code black and white.
    static bool isBlackAndWhite(const std::string& code);

    // The data root, or null when there is none.
    QString* dataRootPath() const;
    // Whether the profile's transforms, or else its stock LUTs, are installed.
    bool isProfileInstalled(const ProfileInfo& profile) const;

    // The decoded transform of a camera profile for a stock; null when missing or too short.
    QByteArray* readProfileTransform(const std::string& stockCode, int32_t profileId) const;
    // The stock LUT of a camera profile in texture order (red fastest), malloc'ed (the caller
    // frees it); null when missing or too short.
    float* readStockLUT(const std::string& stockCode, int32_t profileId) const;
    // The decoded grain curve of a stock; null when missing or too short.
    QByteArray* readGrainCurve(const std::string& stockCode) const;

    // Transform path (lut false) or LUT path (lut true); null without a data root folder or for
    // a profile the camera catalogue does not know.
    QString* dataFilePath(const std::string& stockCode, int32_t profileId, bool lut) const;
    // Null without a data root folder.
    QString* grainCurvePath(const std::string& stockCode) const;

    // The largest data file of all: a grain plate of 16384 x 16384 four-byte pixels.
    static constexpr qint64 LargestDataFile = 1024 + 16384LL * 16384 * 4 + TailSize;

    // Reads a data file and undoes its byte substitution. The array keeps its substitution
    // block at the end; null when the file cannot be read, is no regular file or holds more than
    // largestBytes.
    static QByteArray* readDataFile(const std::string& path, qint64 largestBytes = LargestDataFile);
    // The decoded bytes of a data file without its block (empty for a file no longer than it).
    static int payloadSize(const QByteArray& contents) { return std::max(0, contents.size() - TailSize); }
    // A little-endian 32-bit float at a byte position.
    static float littleEndianFloat(const char* bytes);
    // Whether the first count little-endian floats of the bytes are all finite.
    static bool holdsFiniteFloats(const char* bytes, int count);

private:
    FilmStockHelper();
    QString* existingDataRoot() const;
    // A data file that must hold payload decoded bytes, all finite floats, and its block.
    static QByteArray* readCheckedDataFile(const QString* path, int payload);

    QMap<QString, QString> m_stocks;
};

} // namespace Velora
