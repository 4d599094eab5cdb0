#pragma once

namespace Velora {

// Values as Qt's QSysInfo::WinVersion numbers them, so comparisons read as on Windows.
enum WindowsVersionValue : int
{
    WV_WINDOWS7 = 0x00A0,
    WV_WINDOWS8 = 0x00B0,
    WV_WINDOWS8_1 = 0x00C0,
    WV_WINDOWS10 = 0x00D0,
};

// The Windows version the code behaves as. Windows 10 unless the environment variable
// VELORA_WINDOWS_VERSION says "7", "8" or "8.1" (tests use it to reach the older branches).
int windowsVersion();

} // namespace Velora
