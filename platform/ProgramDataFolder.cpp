/*
 * Picks the data folder and normalises its separators and ending.
 */
#include "platform/ProgramDataFolder.h"

#include <QStandardPaths>

namespace Velora {

QString programDataFolder()
{
    QString folder = qEnvironmentVariable("PROGRAMDATA");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size test keeps a root path: "///" shrinks to "/", not to nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace Velora
