/*
 * Limits the space for writing by a tmpfs mount or, failing that, by a process-wide file-size
 * limit. The two flags record which of them took effect, and growing and cleaning up follow them.
 */
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/mount.h>

namespace Velora::Test {

namespace {

bool mountTmpfs(const QString& folder, qint64 bytes, unsigned long flags)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags, options.constData()) == 0;
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
{
    // The mount needs an existing folder as its mount point.
    QDir().mkpath(folder);
    m_mounted = mountTmpfs(folder, bytes, 0);
    if (m_mounted || getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        return;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_previous;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // without privileges.
    limit.rlim_cur = rlim_t(bytes);
    m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    liftLimit();
}

bool SmallDisk::grow(qint64 bytes)
{
    if (m_mounted)
        return mountTmpfs(m_folder, bytes, MS_REMOUNT);
    liftLimit();
    return true;
}

void SmallDisk::liftLimit()
{
    if (m_limited)
        setrlimit(RLIMIT_FSIZE, &m_previous);
    m_limited = false;
}

} // namespace Velora::Test
