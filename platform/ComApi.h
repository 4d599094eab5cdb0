#pragma once

#include "platform/WinTypes.h"

namespace Velora {

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

// COM has nothing to set up here; the calls keep a per-thread count like COM does.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
int comInitializationCount();

} // namespace Velora
