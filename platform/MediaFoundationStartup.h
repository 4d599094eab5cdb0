#pragma once

#include "platform/WinTypes.h"

namespace Velora {

constexpr ULONG MF_VERSION = 0x00020070;
constexpr DWORD MFSTARTUP_NOSOCKET = 0x1;
constexpr DWORD MFSTARTUP_LITE = MFSTARTUP_NOSOCKET;
constexpr DWORD MFSTARTUP_FULL = 0;
constexpr HRESULT MF_E_BAD_STARTUP_VERSION = static_cast<HRESULT>(0xC00D36E3u);

// Media Foundation start-up and shutdown. The readers and writers of this folder need no global
// state, so these only count, as Media Foundation does (each start-up needs one shutdown).
HRESULT MFStartup(ULONG version, DWORD flags = MFSTARTUP_FULL);
HRESULT MFShutdown();
bool isMediaFoundationStarted();

} // namespace Velora
