/*
 * Opens the per-user INI file and reads string arrays from it with a cap on the entry count.
 */
#include "records/UserSettings.h"

#include <QDebug>

#include <algorithm>

namespace Velora {

UserSettings::UserSettings()
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KDW"), QStringLiteral("Velora"))
{
}

QStringList UserSettings::readStringArray(QSettings& settings, const QString& array, const QString& key,
                                          int largest)
{
    const int size = settings.beginReadArray(array);
    // The size comes from the file: a claim of 1000 with largest 3 reads only indices 0 to 2.
    if (size > largest)
        qWarning().noquote() << "Settings array" << settings.group() + QLatin1Char('/') + array << "claims"
                             << size << "entries; reading the first" << largest;
    QStringList values;
    for (int i = 0; i < std::min(size, largest); ++i) {
        settings.setArrayIndex(i);
        const QString value = settings.value(key).toString();
        // Skipping empty values means a position in the result may differ from the array index.
        if (!value.isEmpty())
            values << value;
    }
    // Returns settings to the caller's group, which beginReadArray had moved into the array.
    settings.endArray();
    return values;
}

} // namespace Velora
