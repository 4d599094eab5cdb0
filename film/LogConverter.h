#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace Velora {

// The camera's two CV/log curves (code value to log10 and back) and the state of the last
// exposure table built through them. A plain record: the table builders read and write its
// fields directly.
class LogConverter
{
public:
    // Entries of each CV/log table file, and the file's size (three floats an entry).
    static constexpr uint32_t TableEntries = 65536;
    static constexpr qint64 TableFileBytes = qint64(TableEntries) * 3 * qint64(sizeof(float));

    static const char* cvToLogFileName() { return "5D_320D_20110108_CVtoLog.CV2logLUT"; }
    static const char* logToCVFileName() { return "5D_320D_20110108_logToCV.log2CVLUT"; }

    LogConverter();
    LogConverter(const LogConverter&) = delete;
    LogConverter& operator=(const LogConverter&) = delete;

    // Reads both tables from a "Resources" folder (ending in "/"): the CV-to-log table first,
    // then the log-to-CV table. Stops at the first file that is missing or too short and logs
    // it; true when both were read.
    bool readTables(const QString& resourcesFolder);

    bool hasCVToLog() const { return cvToLog[0] != nullptr; }
    bool hasLogToCV() const { return logToCV[0] != nullptr; }

    float exposure = 0.0f;
    float temperatureOffset = 0.0f;
    float logMinimum = -3.0f;
    float logMaximum = 3.0f;
    float linearMinimum;
    float linearMaximum;
    float logToCVScale = 0.0f;
    float temperatureMultiplier = 1.0f;
    float warmRange = 6400.0f;
    float coolRange = -3900.0f;
    // Red, green and blue, TableEntries each; null until read.
    std::unique_ptr<float[]> logToCV[3];
    std::unique_ptr<float[]> cvToLog[3];
    uint32_t logToCVCount = 0;
    uint32_t cvToLogCount = 0;

private:
    // Reads one interleaved RGB table file into three channel arrays.
    static bool readTable(const QString& path, std::unique_ptr<float[]> (&channels)[3]);
};

} // namespace Velora
