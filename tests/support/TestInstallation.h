#pragma once

#include <cstdint>

namespace Velora::Test {

// The camera catalogue of the synthetic installation, with only the marks of installed profile
// data that the installed test looks for (no lookup tables are written).
class TestInstallation
{
public:
    static constexpr uint32_t InstalledProfile = 0x3130544F;   // "OT01", through transforms
    static constexpr uint32_t LutProfile = 0x31304D4C;         // "LM01", through stock LUTs
    static constexpr uint32_t UninstalledProfile = 0x32304D4C; // "LM02", in the catalogue only
    static constexpr uint32_t UnknownProfile = 0x39395A5A;     // "ZZ99", not in the catalogue

    // Writes the catalogue and the marks, and makes the process-wide catalogue find it.
    static bool install();
};

} // namespace Velora::Test
