#pragma once

#include <QString>

namespace Velora {

// The data folders several parts share, computed once when the object is created.
class PathsHelper
{
public:
    static PathsHelper* instance();

    QString programDataFolder() const { return m_programDataFolder; }
    QString resourcesFolder() const { return m_resourcesFolder; }
    QString presetsFolder() const { return m_presetsFolder; }
    QString autosaveProjectPath() const { return m_autosaveProjectPath; }

private:
    PathsHelper();

    QString m_resourcesFolder;
    QString m_programDataFolder;
    QString m_presetsFolder;
    QString m_autosaveProjectPath;
};

} // namespace Velora
