/*
 * Builds the names of temporaries, recognises them again and removes those left by ended
 * processes. pathFor() and isStale() are two ends of one format, so a change to the process id or
 * random part must reach both, and LongestAfterMark as well. removeStale() narrows step by step: a
 * loose wildcard, the exact name and its process, the caller's choice of target, then the owner
 * and type on disk.
 */
#include "records/OwnTemporaryName.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace Velora {

namespace {

// After the mark: a process id of up to ten digits, the dash and six random characters.
constexpr int LongestAfterMark = 10 + 1 + 6;

// Answers true when in doubt, which keeps the file. Zero and negative ids would address process
// groups in kill(), and ten digits can exceed INT_MAX, as 9999999999 does. Signal 0 sends nothing
// and only tests whether the process exists.
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return true;
    // Another thread of this process may be writing it right now.
    if (pid == ::getpid())
        return true;
    // A process of another user answers EPERM: it runs.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

const QString OwnTemporaryName::SaveMark = QStringLiteral(".velora-save-");
const QString OwnTemporaryName::RenderMark = QStringLiteral(".velora-render-");

QString OwnTemporaryName::pathFor(const QString& targetPath, const QString& mark)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    // The array's size counts its closing null, so one is taken off: 62 characters, indexes 0 to
    // 61.
    for (int i = 0; i < 6; ++i)
        random += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    const QFileInfo target(targetPath);
    return target.absolutePath() + QLatin1Char('/') + prefixFor(target.fileName(), mark) + mark +
           QString::number(::getpid()) + QLatin1Char('-') + random;
}

QString OwnTemporaryName::prefixFor(const QString& targetName, const QString& mark)
{
    // Counted in encoded bytes, as NAME_MAX is. With SaveMark's 13 bytes and a NAME_MAX of 255
    // this leaves 255 - 13 - 17 = 225 for the target's name.
    const int longest = NAME_MAX - int(QFile::encodeName(mark).size()) - LongestAfterMark;
    QString base = targetName;
    while (!base.isEmpty() && QFile::encodeName(base).size() > longest)
        base.chop(1);
    // Cutting by UTF-16 units can split a surrogate pair; the lone first half would not encode to
    // a valid name, so it goes too.
    if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
        base.chop(1);
    return base;
}

bool OwnTemporaryName::isStale(const QString& name, const QString& mark, QString* target)
{
    // The first group is greedy, so a target name that itself contains the mark is split at the
    // last one. "a.txt.velora-save-4711-Ab3dE9" gives "a.txt" and process 4711.
    const QRegularExpression ours(
        QStringLiteral("^(.*)%1([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(mark)));
    const QRegularExpressionMatch match = ours.match(name);
    if (!match.hasMatch() || processRuns(match.captured(2).toLongLong()))
        return false;
    if (target)
        *target = match.captured(1);
    return true;
}

QString OwnTemporaryName::listPattern(const QString& mark, const QString& targetPattern)
{
    // Looser than the real format; isStale() makes the exact check on each name listed.
    return targetPattern + mark + QLatin1Char('*');
}

// forTarget must hold a function, as it is called without a test. With an empty removeFolder,
// folders stay where they are.
int OwnTemporaryName::removeStale(
    const QString& folder, const QString& mark, const std::function<bool(const QString& target)>& forTarget,
    const std::function<bool(const QString& path, const QString& target)>& removeFolder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({listPattern(mark)}, QDir::AllEntries | QDir::Hidden |
                                                                     QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString& name : names) {
        QString target;
        // The order matters: isStale() fills target, which forTarget then judges.
        if (!isStale(name, mark, &target) || !forTarget(target))
            continue;
        const QString path = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        // lstat does not follow links, so a link shows as a link and matches neither type below.
        struct stat entry = {};
        // A link, FIFO or device of that name is not ours, nor is anything of another user.
        if (::lstat(encoded.constData(), &entry) != 0 || entry.st_uid != ::geteuid())
            continue;
        bool gone = false;
        if (S_ISREG(entry.st_mode))
            gone = ::unlink(encoded.constData()) == 0;
        else if (S_ISDIR(entry.st_mode) && removeFolder)
            gone = removeFolder(path, target);
        if (gone) {
            qInfo().noquote() << "Removed what a stopped process of ours left:" << path;
            ++removed;
        }
    }
    return removed;
}

} // namespace Velora
