#pragma once

#include "platform/WinTypes.h"

#include <QString>

namespace Velora {

// The system's text for a result code, as FormatMessage gives it; empty for a code the
// system does not know.
QString systemErrorText(HRESULT code);

} // namespace Velora
