#include "media/SourceFileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace Velora {

SourceFileStamp SourceFileStamp::of(const QString& path)
{
    SourceFileStamp stamp;
    struct stat status = {};
    // Nanoseconds: a file replaced within the same second as it was read is still told apart.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return stamp;
    stamp.m_exists = true;
    stamp.m_size = qint64(status.st_size);
    stamp.m_modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return stamp;
}

} // namespace Velora
