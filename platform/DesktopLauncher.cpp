/*
 * Finds the nearest existing folder for a path and hands it to a replaceable opener, which is
 * shared by all threads and guarded by a mutex.
 */
#include "platform/DesktopLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

namespace Velora {

namespace {

bool openWithDesktop(const QString& folder)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

QMutex openerMutex;
DesktopLauncher::Opener currentOpener = openWithDesktop;

} // namespace

QString DesktopLauncher::folderToOpen(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    // Climbs one level at a time: for /a/b/c.txt with only /a present, it tries /a/b and stops at
    // /a.
    while (!info.isDir() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info.setFile(parent);
    }
    return info.absoluteFilePath();
}

bool DesktopLauncher::showInFolder(const QString& path)
{
    const QString folder = folderToOpen(path);
    Opener opener;
    {
        QMutexLocker lock(&openerMutex);
        // Copied so that the opener runs without the lock and may itself call setOpener.
        opener = currentOpener;
    }
    return opener(folder);
}

DesktopLauncher::Opener DesktopLauncher::setOpener(Opener opener)
{
    QMutexLocker lock(&openerMutex);
    Opener previous = currentOpener;
    currentOpener = opener ? std::move(opener) : Opener(openWithDesktop);
    return previous;
}

} // namespace Velora
