/*
 * Narrows down why a write failed by testing the target's parent folder in a fixed order, where
 * the first match decides: missing, read-only, forbidden, full.
 */
#include "render/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Velora {

QString WriteFailure::reasonFor(const QString& path)
{
    // cleanPath drops a trailing slash, so "/a/b/" is judged by its parent "/a", just as "/a/b"
    // is.
    const QString folder = QFileInfo(QDir::cleanPath(path)).absolutePath();
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(shown);
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs disk = {};
    const bool known = ::statvfs(name.constData(), &disk) == 0;
    // access is asked as well, since its EROFS still reveals a read-only disk when statvfs fails.
    if ((known && (disk.f_flag & ST_RDONLY)) || (::access(name.constData(), W_OK) != 0 && errno == EROFS))
        return QStringLiteral("The folder %1 is on a read-only disk.").arg(shown);
    if (::access(name.constData(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return QStringLiteral("You have no permission to write into the folder %1.").arg(shown);
    if (known && disk.f_bavail == 0)
        return QStringLiteral("The disk of the folder %1 is full.").arg(shown);
    return QString();
}

} // namespace Velora
