// The CV/log tables (plain floats, no substitution): the input, repeated to the table's size
// when its first byte is odd, is both tables; then an exposure table is built through them.
#include "film/GradingTables.h"
#include "film/LogConverter.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString folder = Fuzz::scratch() + QStringLiteral("/curves/");
    static const bool made = QDir().mkpath(folder);
    QByteArray input = Fuzz::bytesOf(data, size);
    if (!made)
        return 0;
    if (!input.isEmpty() && (input.at(0) & 1) && input.size() > 1) {
        const QByteArray unit = input.mid(1);
        input.clear();
        while (input.size() < LogConverter::TableFileBytes)
            input += unit;
    }
    if (!Fuzz::writeFile(folder + QLatin1String(LogConverter::cvToLogFileName()), input) ||
        !Fuzz::writeFile(folder + QLatin1String(LogConverter::logToCVFileName()), input))
        return 0;
    LogConverter converter;
    if (converter.readTables(folder)) {
        std::vector<float> table(GradingTableSize * 3);
        buildExposureTable(converter, 0.5f, 400.0f, table.data());
    }
    return 0;
}
