/*
 * Finds or creates a system account and runs a callback under its identity in a forked child.
 * available() comes first, since the other methods only look the account up and fail without it.
 * runAs() opens the way to the path, drops the child's privileges and turns its exit status into a
 * bool.
 */
#include "tests/support/SecondUser.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velora::Test {

namespace {

const char* const Name = "velora-second";

const passwd* entry()
{
    // The result points to static storage that the next lookup may overwrite, so it is fetched
    // anew and not kept.
    return ::getpwnam(Name);
}

} // namespace

bool SecondUser::available(QString* why)
{
    if (entry())
        return true;
    if (::geteuid() != 0) {
        *why = QStringLiteral("not running as root: no second user can be made, nor become");
        return false;
    }
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"),
                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                   QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(Name)});
    // Two processes of the suite may make it at once: the loser's useradd fails, the user is there.
    if (!useradd.waitForFinished(-1) || !entry()) {
        *why = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(useradd.readAllStandardError());
        return false;
    }
    return true;
}

uid_t SecondUser::uid()
{
    // uid_t(-1) means there is no such user; it is no valid id to pass on.
    return entry() ? entry()->pw_uid : uid_t(-1);
}

gid_t SecondUser::gid()
{
    return entry() ? entry()->pw_gid : gid_t(-1);
}

bool SecondUser::runAs(const QString& path, const std::function<bool()>& work)
{
    if (!entry())
        return false;
    // Only the test's own private folders are opened; the ones above them must be already.
    const QString root = QFileInfo(qEnvironmentVariable("VELORA_TEST_ROOT")).absoluteFilePath();
    // The added slash keeps out siblings that merely share the prefix: with root /t/r, the path
    // /t/rest/f is refused.
    if (root.isEmpty() || !QFileInfo(path).absoluteFilePath().startsWith(root + QLatin1Char('/')))
        return false;
    // Climbs from the file's folder up to and including the root: for /t/r/a/f it opens /t/r/a and
    // /t/r, then stops at /t.
    for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(root);
         folder = QFileInfo(folder).absolutePath()) {
        struct stat status = {};
        const QByteArray name = QFile::encodeName(folder);
        // Only the search bits are added, so 0700 becomes 0711: the user can pass through but not
        // list.
        if (::stat(name.constData(), &status) != 0 || ::chmod(name.constData(), status.st_mode | 0111) != 0)
            return false;
    }
    const uid_t user = uid();
    const gid_t group = gid();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The user id has to change last, because without root the process could no longer change
        // its groups. _exit() then ends the child without running the exit handlers it inherited
        // from the test program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(3);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, hence the retry.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace Velora::Test
