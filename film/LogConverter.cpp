/*
 * Loads the two CV/log curves that the exposure table is built through. Each file is checked and
 * split into channels in temporary arrays, then moved into the fields, so a failed read leaves the
 * earlier channels in place.
 */
#include "film/LogConverter.h"

#include "film/FilmStockHelper.h"
#include "records/BoundedFile.h"

#include <QDebug>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <new>

namespace Velora {

// These are the linear forms of logMinimum and logMaximum and must change together with them.
LogConverter::LogConverter() : linearMinimum(powf(10.0f, -3.0f)), linearMaximum(powf(10.0f, 3.0f)) {}

bool LogConverter::readTables(const QString& resourcesFolder)
{
    if (!readTable(resourcesFolder + QLatin1String(cvToLogFileName()), cvToLog))
        return false;
    // Set only after a successful read, so the count matches the arrays.
    cvToLogCount = TableEntries;
    if (!readTable(resourcesFolder + QLatin1String(logToCVFileName()), logToCV))
        return false;
    logToCVCount = TableEntries;
    // Maps the log range onto the entries: 65536 / 6 = 10922.67 per unit of log10.
    logToCVScale = float(TableEntries) / (logMaximum - logMinimum);
    return true;
}

bool LogConverter::readTable(const QString& path, std::unique_ptr<float[]> (&channels)[3])
{
    QByteArray bytes;
    QString failure;
    // A short file would leave part of the curve undefined: treat it as missing.
    if (!BoundedFile::read(path, TableFileBytes, &bytes, &failure) || bytes.size() != TableFileBytes) {
        qWarning().noquote() << "Missing or incomplete CV/log table:" << path << "-"
                             << (failure.isEmpty() ? QStringLiteral("%1 bytes").arg(bytes.size()) : failure);
        return false;
    }
    if (!FilmStockHelper::holdsFiniteFloats(bytes.constData(), int(TableEntries) * 3)) {
        qWarning().noquote() << "Could not read CV/log table:" << path;
        return false;
    }
    std::unique_ptr<float[]> read[3];
    for (auto& channel : read) {
        channel.reset(new (std::nothrow) float[TableEntries]);
        if (!channel)
            return false;
    }
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    for (uint32_t k = 0; k < TableEntries; ++k) {
        for (int c = 0; c < 3; ++c) {
            // The file interleaves the channels: blue of entry 1 is float 5, at byte 20. Copying
            // the bits avoids reading an integer through a float pointer.
            const quint32 bits = qFromLittleEndian<quint32>(data + (k * 3 + c) * sizeof(float));
            std::memcpy(&read[c][k], &bits, sizeof(float));
        }
    }
    for (int c = 0; c < 3; ++c)
        channels[c] = std::move(read[c]);
    return true;
}

} // namespace Velora
