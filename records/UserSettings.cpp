#include "records/UserSettings.h"

namespace Velora {

UserSettings::UserSettings()
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KDW"), QStringLiteral("Velora"))
{
}

} // namespace Velora
