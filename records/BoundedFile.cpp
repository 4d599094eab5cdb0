#include "records/BoundedFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace Velora {

namespace {

// Longer than the kernel's lease-break time (45 s unless set otherwise), after which the lease
// is broken and the open goes through.
constexpr qint64 LeaseWaitMs = 60000;

QString translated(const char* text)
{
    return QCoreApplication::translate("BoundedFile", text);
}

} // namespace

bool BoundedFile::open(const QString& path, qint64 largestBytes)
{
    m_file.close();
    m_failure.clear();
    m_file.setFileName(path);
    m_largest = largestBytes;
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever.
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A regular file under another's lease (a file server's, a sync tool's) answers "would block":
    // the open has told its holder, who has the kernel's lease-break time to let go. The file is
    // waited for as a blocking open would, without ever blocking on what it may have become since.
    QElapsedTimer leased;
    while (fd < 0 && errno == EWOULDBLOCK) {
        if (!leased.isValid())
            leased.start();
        else if (leased.hasExpired(LeaseWaitMs))
            break;
        QThread::msleep(10);
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0)
        return fail(qt_error_string(errno));
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(qt_error_string(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(status.st_mode) ? translated("It is a folder, not a file.")
                                            : translated("It is not a regular file."));
    }
    if (status.st_size > largestBytes) {
        ::close(fd);
        return fail(translated("It holds %1 bytes, more than such a file can (%2).")
                        .arg(qint64(status.st_size))
                        .arg(largestBytes));
    }
    m_size = qint64(status.st_size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(m_file.errorString());
    }
    return true;
}

bool BoundedFile::readAll(QByteArray* bytes)
{
    if (!m_file.isOpen())
        return m_failure.isEmpty() ? fail(translated("The file is not open.")) : false;
    try {
        // One byte more than it held at the open shows a file that grew since.
        *bytes = m_file.read(std::min(m_size, m_largest) + 1);
    } catch (const std::bad_alloc&) {
        return fail(translated("There is not enough memory to read it."));
    }
    if (m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (bytes->size() > m_largest)
        return fail(translated("It grew past what such a file can hold while it was read."));
    return true;
}

bool BoundedFile::read(const QString& path, qint64 largestBytes, QByteArray* bytes, QString* failure)
{
    BoundedFile file;
    const bool read = file.open(path, largestBytes) && file.readAll(bytes);
    if (!read && failure)
        *failure = file.failure();
    return read;
}

bool BoundedFile::fail(const QString& reason)
{
    m_failure = reason;
    return false;
}

} // namespace Velora
