#pragma once

#include <QString>

namespace Velora {

// The machine-wide program-data folder, separators as "/": PROGRAMDATA when it is set and not
// empty, else the user's generic data location (so a Linux user's data root is
// ~/.local/share/Zentarine/).
QString programDataFolder();

} // namespace Velora
