#pragma once

#include <QSettings>

namespace Velora {

// The user settings file: INI format, user scope, organisation "KDW", application "Velora".
// Open one where a key is needed and let it go; nothing keeps the file open.
class UserSettings : public QSettings
{
public:
    UserSettings();
};

} // namespace Velora
