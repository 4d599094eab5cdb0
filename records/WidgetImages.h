#pragma once

namespace Velora {

// Registers the widgets' compiled-in images; the library is static, so nothing else would
// pull them into the program. Safe to call any number of times.
void registerWidgetImages();

} // namespace Velora
