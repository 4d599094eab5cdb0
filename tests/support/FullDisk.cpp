/*
 * Runs a folder out of space on demand and gives the space back. Construction tries the tmpfs
 * mount, and its outcome, kept in m_mounted, decides what the other calls do: act on that file
 * system, or lower the process's own file-size limit. The limit reaches every file the process
 * writes, not just those in the folder, so release() or the destructor has to put it back.
 */
#include "tests/support/FullDisk.h"

#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Velora::Test {

FullDisk::FullDisk(const QString& name, qint64 bytes)
    : FullDisk(AtPath{TestEnvironment::scratchFolder(name)}, bytes)
{
}

std::unique_ptr<FullDisk> FullDisk::over(const QString& folder, qint64 bytes)
{
    QDir().mkpath(folder);
    return std::unique_ptr<FullDisk>(new FullDisk(AtPath{QDir(folder).absolutePath()}, bytes));
}

FullDisk::FullDisk(const AtPath& at, qint64 bytes)
    : m_path(at.folder), m_filler(m_path + QStringLiteral("/.filler")), m_bytes(bytes)
{
    m_mounted = mount(bytes, 0);
    if (!m_mounted)
        qWarning("No tmpfs for %s (not root?): a file-size limit stands in for the full disk",
                 qPrintable(m_path));
}

// The limit outlives the object unless release() restores it. MNT_DETACH takes the mount out of
// the tree even while files on it are still open.
FullDisk::~FullDisk()
{
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    if (!m_mounted)
        return limit(0);
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    // Down to single bytes, so that not even the last page's tail is left.
    const QByteArray block(64 * 1024, 'f');
    // Each size is written until it no longer fits, then halved: 65536, 32768 and so on down to 1.
    for (int size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    ::close(fd);
    // Whether a new file still takes data.
    const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/.probe"));
    const int test = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool full = test >= 0 && ::write(test, "x", 1) < 0;
    if (test >= 0)
        ::close(test);
    ::unlink(probe.constData());
    return full;
}

void FullDisk::release()
{
    if (m_limited) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = m_oldLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        m_limited = false;
    }
    // On the tmpfs this is what frees the space, as the filler holds all that fill() wrote.
    QFile::remove(m_filler);
}

bool FullDisk::limitWhereUnmounted()
{
    return m_mounted || limit((unsigned long long)m_bytes);
}

bool FullDisk::grow(qint64 bytes)
{
    if (m_mounted) {
        if (!mount(bytes, MS_REMOUNT))
            return false;
        // Kept only after a successful remount, because setReadOnly() passes this size again.
        m_bytes = bytes;
        return true;
    }
    release();
    return true;
}

bool FullDisk::setReadOnly(bool readOnly)
{
    return m_mounted && mount(m_bytes, MS_REMOUNT | (readOnly ? MS_RDONLY : 0));
}

bool FullDisk::mount(qint64 bytes, unsigned long flags)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    return ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", flags | MS_NOSUID | MS_NODEV,
                   options.constData()) == 0;
}

bool FullDisk::limit(unsigned long long bytes)
{
    // SIGXFSZ ignored, so that a write past the limit fails with EFBIG instead of ending the program.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the first call saves the old limit. When limitWhereUnmounted() is followed by fill(),
    // the second call would otherwise save the first cap, and release() would restore that.
    if (!m_limited)
        m_oldLimit = limit.rlim_cur;
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves; the hard one stays, so the process may raise it again.
    limit.rlim_cur = rlim_t(bytes);
    m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    return m_limited;
}

} // namespace Velora::Test
