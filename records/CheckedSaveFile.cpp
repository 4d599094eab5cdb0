/*
 * Writes new content beside a target and puts it under the target's name in one step, by link or
 * by rename, so that the name never leads to half a file. Opening follows links, clears stale
 * temporaries and tries an unnamed file, then a named one; writing itself is QFile's. Committing
 * flushes, checks, syncs and swaps, in that order. m_temporary is shared by these steps: while it
 * is set, discard() has a file to unlink. m_failure carries the reason for a failure out to the
 * caller.
 */
#include "records/CheckedSaveFile.h"

#include "records/OwnTemporaryName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velora {

namespace {

// Bounds the walk when links form a loop: with a pointing to b and b to a, the walk would
// otherwise never end.
constexpr int LongestLinkChain = 40;

QString translated(const char* text)
{
    return QCoreApplication::translate("CheckedSaveFile", text);
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a path names once its symbolic links are followed; the path itself when it names
// nothing yet.
QString resolvedTarget(const QString& path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    for (int links = 0; links < LongestLinkChain; ++links) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

// Asked of the system on the first call only. Without /proc the finished file could not be linked
// in swapIn(), so openUnnamed() gives up before any data is written.
bool unnamedFilesPossible()
{
    // Naming an unnamed file takes its /proc link.
    static const bool possible = QFileInfo(QStringLiteral("/proc/self/fd")).isDir();
    return possible;
}

} // namespace

CheckedSaveFile::CheckedSaveFile(const QString& path) : QFile(path) {}

CheckedSaveFile::~CheckedSaveFile()
{
    // After a successful commit the file is closed and m_temporary is empty, so this does nothing;
    // without a commit it drops the new content.
    discard();
}

QString CheckedSaveFile::folderPath() const
{
    return QFileInfo(m_target).absolutePath();
}

bool CheckedSaveFile::open(OpenMode mode)
{
    m_failure.clear();
    // WriteOnly alone or with Truncate passes; ReadWrite is refused because it contains ReadOnly.
    // Append is refused because the new file starts empty.
    if (isOpen() || !(mode & WriteOnly) || (mode & (ReadOnly | Append))) {
        fail(translated("A save writes a new file and only writes it."));
        return false;
    }
    // Resolved before anything else, since a rename onto a link's own path would replace the link
    // and not the file it leads to.
    m_target = resolvedTarget(fileName());
    const QFileInfo existing(m_target);
    if (existing.exists() && !existing.isFile()) {
        fail(translated("It is not a regular file."));
        return false;
    }
    // A rename asks for permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (existing.exists() && ::access(encoded(m_target).constData(), W_OK) != 0) {
        fail(qt_error_string(errno));
        return false;
    }
    // The name as temporaries carry it, possibly shortened; stale names are compared with this
    // form, not with the full name.
    const QString base = OwnTemporaryName::prefixFor(existing.fileName(), OwnTemporaryName::SaveMark);
    OwnTemporaryName::removeStale(folderPath(), OwnTemporaryName::SaveMark,
                                  [&](const QString& name) { return name == base; });
    // An existing file's permissions are given to the new one once it is ours alone.
    const int permissions = existing.exists() ? 0600 : 0666;
    // An empty m_failure after openUnnamed() means that unnamed files are not to be had here, and
    // the named way is tried. A reason set there ends the open. This relies on m_failure being
    // cleared above.
    if (!openUnnamed(permissions) && (!m_failure.isEmpty() || !openNamed(permissions)))
        return false;
    // fchmod is not subject to the umask, so a file of mode 0664 gets exactly 0664 back. The mask
    // 0777 leaves out the set-user, set-group and sticky bits. A new target keeps 0666 less the
    // umask, such as 0644 under 022.
    struct stat old = {};
    if (existing.exists() && ::stat(encoded(m_target).constData(), &old) == 0)
        ::fchmod(handle(), old.st_mode & 0777);
    return true;
}

bool CheckedSaveFile::openUnnamed(int permissions)
{
    if (!unnamedFilesPossible())
        return false;
    // O_EXCL must stay out: with O_TMPFILE it would forbid linking the file to a name later.
    const int fd = ::open(encoded(folderPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
    if (fd < 0) {
        // These say the file system has no unnamed files; anything else is the save's failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            failInFolder(errno);
        return false;
    }
    if (QFile::open(fd, WriteOnly, AutoCloseHandle))
        return true;
    ::close(fd);
    fail(errorString());
    return false;
}

bool CheckedSaveFile::openNamed(int permissions)
{
    int openError = EEXIST;
    // Only a name already taken leads to another try, with a new random part; any other error ends
    // the loop and is reported below.
    for (int attempt = 0; openError == EEXIST && attempt < 16; ++attempt) {
        const QString path = newTemporaryPath();
        const int fd =
            ::open(encoded(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode_t(permissions));
        openError = errno;
        if (fd < 0)
            continue;
        // Set before QFile takes the descriptor, so that discard() can unlink the file if that
        // fails.
        m_temporary = path;
        if (QFile::open(fd, WriteOnly, AutoCloseHandle))
            return true;
        ::close(fd);
        fail(errorString());
        discard();
        return false;
    }
    failInFolder(openError);
    return false;
}

QString CheckedSaveFile::newTemporaryPath() const
{
    return OwnTemporaryName::pathFor(m_target, OwnTemporaryName::SaveMark);
}

bool CheckedSaveFile::commitChecked()
{
    if (!isOpen()) {
        // A reason left by a failed open() is kept, so a caller may skip that result and still
        // learn from failure() what went wrong.
        if (m_failure.isEmpty())
            m_failure = errorString();
        return false;
    }
    // Any write that failed, the buffered ones written now included, leaves its error.
    if (!flush() || error() != NoError) {
        fail(error() != NoError ? errorString() : translated("The file could not be written"));
        discard();
        return false;
    }
    // Synced before the swap, so that a power cut does not leave the target's name on content that
    // never reached the disk. EINVAL says the file does not support syncing, which does not count
    // as a failed save.
    if (::fdatasync(handle()) != 0 && errno != EINVAL) {
        fail(qt_error_string(errno));
        discard();
        return false;
    }
    if (!swapIn()) {
        discard();
        return false;
    }
    // Closed only after the swap, because an unnamed file is reached through its open descriptor.
    // By now m_temporary is empty.
    QFileDevice::close();
    return true;
}

bool CheckedSaveFile::swapIn()
{
    const QByteArray target = encoded(m_target);
    if (m_temporary.isEmpty()) {
        // Descriptor 7 gives "/proc/self/fd/7"; AT_SYMLINK_FOLLOW makes linkat name the open file
        // behind that link, not the link itself.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle());
        // No file of that name: the unnamed file takes it and never has another.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        int linkError = errno;
        // EEXIST from the first link means the target exists, so the file gets a temporary name
        // for the rename below. Any other error skips the loop and is reported.
        for (int attempt = 0; linkError == EEXIST && attempt < 16; ++attempt) {
            const QString temporary = newTemporaryPath();
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, encoded(temporary).constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_temporary = temporary;
                break;
            }
            linkError = errno;
        }
        if (m_temporary.isEmpty()) {
            failInFolder(linkError);
            return false;
        }
    }
    // Both names are in one folder, so the rename stays within a file system and replaces the
    // target atomically.
    if (::rename(encoded(m_temporary).constData(), target.constData()) != 0) {
        failInFolder(errno);
        return false;
    }
    // The temporary name is gone; forgetting it keeps discard() from unlinking that path later.
    m_temporary.clear();
    return true;
}

void CheckedSaveFile::close()
{
    discard();
}

void CheckedSaveFile::discard()
{
    // The base class is named explicitly: close() is overridden to call discard(), and a plain
    // call would recurse without end.
    if (isOpen())
        QFileDevice::close();
    if (!m_temporary.isEmpty())
        ::unlink(encoded(m_temporary).constData());
    m_temporary.clear();
}

void CheckedSaveFile::fail(const QString& reason)
{
    m_failure = reason;
}

void CheckedSaveFile::failInFolder(int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        fail(translated("The folder %1 does not let a file be written in it: %2")
                 .arg(QDir::toNativeSeparators(folderPath()), qt_error_string(error)));
    else
        fail(qt_error_string(error));
}

int CheckedSaveFile::removeStaleTemporaries(const QDir& dir, const QString& namePattern)
{
    // The expression is anchored, so the pattern has to match the whole target name recovered from
    // the temporary, not a part of it.
    const QRegularExpression target(QRegularExpression::wildcardToRegularExpression(namePattern));
    return OwnTemporaryName::removeStale(dir.path(), OwnTemporaryName::SaveMark,
                                         [&](const QString& base) { return target.match(base).hasMatch(); });
}

} // namespace Velora
