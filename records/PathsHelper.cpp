/*
 * Builds the shared folder paths once, when the first instance() call constructs the helper; later
 * calls return that same object, so the paths stay fixed while the program runs.
 */
#include "records/PathsHelper.h"

#include "platform/ProgramDataFolder.h"

#include <QStandardPaths>

namespace Velora {

PathsHelper* PathsHelper::instance()
{
    static PathsHelper helper;
    return &helper;
}

PathsHelper::PathsHelper()
{
    m_programDataFolder = Velora::programDataFolder() + QStringLiteral("/Zentarine/");
    m_resourcesFolder = m_programDataFolder + QStringLiteral("Resources/");
    // value(0) yields an empty string instead of failing when no location is reported.
    QString appData = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    appData.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_presetsFolder = appData + QStringLiteral("/presets/");
    m_autosaveProjectPath = appData + QStringLiteral("/autosave.vlpf");
}

} // namespace Velora
