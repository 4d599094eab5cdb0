/*
 * Keeps an export under a temporary name until it is complete, then moves it to its final path.
 * create makes the file or folder and sets m_path, the export writes there, and publish renames it
 * or merges a sequence into a folder that already has the name. A non-empty m_path means a
 * temporary that this object still has to remove, so a successful publish clears it, as discard
 * does. A step that fails leaves its reason through fail.
 */
#include "render/PendingOutput.h"

#include "records/OwnTemporaryName.h"
#include "render/ExportNaming.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velora {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// lstat does not follow links, so a link to a file is not a regular file here and removeOwnFiles
// passes it over.
bool isRegularFile(const QString& path)
{
    struct stat entry = {};
    return ::lstat(encoded(path).constData(), &entry) == 0 && S_ISREG(entry.st_mode);
}

// A link to a folder does not count either, so a sequence is not merged through a link.
bool isFolder(const QString& path)
{
    struct stat entry = {};
    return ::lstat(encoded(path).constData(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

// A rename that fails rather than replace anything at the target; 0 or the error.
int renameWithoutReplacing(const QString& from, const QString& to, bool folder)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from a file system that does not take the flag and ENOSYS from a kernel without
    // the call; any other error, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a file takes its name by a link, which never replaces.
    if (!folder) {
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return 0;
        }
        // These errors mean that links can't be made here, so the plain rename is tried; EEXIST
        // returns at once, as the target is taken.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return errno;
    }
    // Nor links: the best that is left is to look first.
    struct stat entry = {};
    // lstat also finds a link whose own target is gone.
    if (::lstat(target.constData(), &entry) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("PendingOutput", text);
}

} // namespace

PendingOutput::~PendingOutput()
{
    discard();
}

bool PendingOutput::create(const QString& finalPath, Kind kind, const QRegularExpression& ownFiles)
{
    // Has to come before the new kind and pattern are stored: an earlier temporary is removed by
    // the kind and pattern it was made with.
    discard();
    m_kind = kind;
    m_finalPath = finalPath;
    m_ownFiles = ownFiles;
    m_failure.clear();
    // Starting as EEXIST lets the loop begin. Only a name clash is tried again, 16 times at most;
    // any other error ends the loop at once and is reported.
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < 16; ++attempt) {
        const QString path = OwnTemporaryName::pathFor(finalPath, OwnTemporaryName::RenderMark);
        const QByteArray name = encoded(path);
        if (kind == Kind::Sequence) {
            error = ::mkdir(name.constData(), 0777) == 0 ? 0 : errno;
        } else {
            // O_EXCL makes the call fail on a name that exists, which is how a clash is noticed.
            // The descriptor is closed straight away because the export opens the file by its
            // path.
            const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            error = fd >= 0 ? 0 : errno;
            if (fd >= 0)
                ::close(fd);
        }
        // Set only once the entry was made here, so discard can't remove something that another
        // process owns.
        if (error == 0)
            m_path = path;
    }
    if (error != 0)
        fail(qt_error_string(error));
    return error == 0;
}

bool PendingOutput::publish(bool replace)
{
    if (m_path.isEmpty()) {
        fail(translated("Nothing was written."));
        return false;
    }
    const bool published = m_kind == Kind::Movie ? publishMovie(replace) : publishSequence(replace);
    if (published) {
        qDebug().noquote() << "The export took its name:" << m_finalPath;
        // The output now belongs to its final name; with the path kept, the destructor would go on
        // to discard it.
        m_path.clear();
    }
    return published;
}

bool PendingOutput::publishMovie(bool replace)
{
    const QByteArray target = encoded(m_finalPath);
    // Tested even when replacing, so that the user reads which folder is in the way and not the
    // bare system error.
    if (isFolder(m_finalPath)) {
        fail(translated("A folder has the movie's name: %1").arg(QDir::toNativeSeparators(m_finalPath)));
        return false;
    }
    // Overwriting is the user's choice; a file that came while overwriting is off is the user's.
    const int error = replace ? (::rename(encoded(m_path).constData(), target.constData()) == 0 ? 0 : errno)
                              : renameWithoutReplacing(m_path, m_finalPath, false);
    if (error == EEXIST) {
        fail(translated("A file %1 appeared in the destination during the render; it was left as it is.")
                 .arg(QDir::toNativeSeparators(m_finalPath)));
        return false;
    }
    if (error != 0) {
        fail(qt_error_string(error));
        return false;
    }
    return true;
}

bool PendingOutput::publishSequence(bool replace)
{
    const QFileInfo target(m_finalPath);
    // exists follows links and is false for a link whose target is gone; isSymLink catches that
    // case, as the name is taken all the same.
    if (!target.exists() && !target.isSymLink()) {
        const int error = renameWithoutReplacing(m_path, m_finalPath, true);
        if (error == 0)
            return true;
        // EEXIST here means that something took the name after the test above, so it is handled
        // like a target that was there from the start.
        if (error != EEXIST) {
            fail(qt_error_string(error));
            return false;
        }
    }
    if (!isFolder(m_finalPath)) {
        fail(translated("Something that is not a folder has the sequence's name: %1")
                 .arg(QDir::toNativeSeparators(m_finalPath)));
        return false;
    }
    if (!replace) {
        fail(translated("A folder %1 appeared in the destination during the render; it was left as it is.")
                 .arg(QDir::toNativeSeparators(m_finalPath)));
        return false;
    }
    // The folder may be one of the user's that happens to carry the clip's name: only the
    // files of an earlier export of this sequence go, and the new ones come in beside the rest.
    if (!removeOwnFiles(m_finalPath))
        return false;
    // The earlier export's files are gone by now, so a name that still clashes belongs to
    // something else; the move then stops and does not replace it.
    const QDir written(m_path);
    for (const QString& file : written.entryList(QDir::Files | QDir::Hidden)) {
        const int error =
            renameWithoutReplacing(written.filePath(file), m_finalPath + QLatin1Char('/') + file, false);
        if (error != 0) {
            fail(translated("Can't move %1 into %2: %3")
                     .arg(file, QDir::toNativeSeparators(m_finalPath), qt_error_string(error)));
            return false;
        }
    }
    // rmdir takes only an empty folder, so anything not moved out is kept.
    QDir().rmdir(m_path);
    return true;
}

bool PendingOutput::removeOwnFiles(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(file);
        // match searches within the name, so the pattern needs its own anchors if it is to cover
        // the whole of it.
        if (!m_ownFiles.match(file).hasMatch() || !isRegularFile(path))
            continue;
        if (::unlink(encoded(path).constData()) != 0) {
            fail(translated("Can't remove %1: %2")
                     .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
            return false;
        }
    }
    return true;
}

void PendingOutput::discard()
{
    if (m_path.isEmpty())
        return;
    if (m_kind == Kind::Movie) {
        ::unlink(encoded(m_path).constData());
    } else {
        // Only the sequence's own pictures go; if anything else lies in the folder, the rmdir
        // after this fails and the folder stays.
        removeOwnFiles(m_path);
        QDir().rmdir(m_path);
    }
    qDebug().noquote() << "Removed the unfinished export" << m_path;
    m_path.clear();
}

int PendingOutput::removeStale(const QString& folder)
{
    return OwnTemporaryName::removeStale(
        folder, OwnTemporaryName::RenderMark, [](const QString&) { return true; },
        [](const QString& path, const QString& target) {
            // Lends its pattern to removeOwnFiles. Its m_path stays empty, so its destructor
            // removes nothing. The folder counts as removed only if rmdir found it empty.
            PendingOutput left;
            left.m_ownFiles = ExportNaming::sequenceFiles(target);
            left.removeOwnFiles(path);
            return QDir().rmdir(path);
        });
}

void PendingOutput::fail(const QString& reason)
{
    m_failure = reason;
    qWarning().noquote() << "The export's output" << m_finalPath << ":" << reason;
}

} // namespace Velora
