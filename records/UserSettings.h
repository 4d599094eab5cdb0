#pragma once

#include <QSettings>

namespace Velora {

// The user settings file: INI format, user scope, organisation "KDW", application "Velora".
// Open one where a key is needed and let it go; nothing keeps the file open.
class UserSettings : public QSettings
{
public:
    UserSettings();

    // The non-empty values of key in the array of the settings' current group, the first largest of them:
    // a damaged size neither holds up the caller nor brings back entries that were never written.
    static QStringList readStringArray(QSettings& settings, const QString& array, const QString& key,
                                       int largest);
};

} // namespace Velora
