/*
 * Joins a destination folder, a base name and fixed endings into the paths an export writes, and
 * makes that folder on disk. The constructor settles the closing slash and the base, and the path
 * methods build on those two. imageFilePattern leaves a %1 that imageFileName later fills with the
 * frame number, and sequenceFiles matches the names this gives, so the three must change together.
 */
#include "render/ExportNaming.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Velora {

ExportNaming::ExportNaming(const QString& destination, const QString& fileName, const QString& baseName)
    : m_destination(destination.endsWith('/') ? destination : destination + '/'), m_fileName(fileName),
      m_base(baseName.isEmpty() ? baseNameOf(fileName) : baseName)
{
}

QString ExportNaming::baseNameOf(const QString& fileName)
{
    // Cuts at the last dot: "clip.v2.mov" gives "clip.v2", and ".mov" gives an empty base.
    const int dot = fileName.lastIndexOf('.');
    return dot < 0 ? fileName : fileName.left(dot);
}

bool ExportNaming::createDestination(const QString& folder, QString* reason)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (QDir().mkpath(folder)) {
        qInfo().noquote() << "Created the destination folder" << folder;
        return true;
    }
    // mkpath keeps no reason: the first missing folder below the nearest existing one is made
    // again by hand for the system's.
    QString missing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString parent = QFileInfo(missing).path();
    // With /a present and /a/b/c asked for, this stops at missing = /a/b, the folder mkdir can
    // report on. At the root a path is its own parent, which ends the loop.
    while (!QFileInfo::exists(parent) && parent != missing) {
        missing = parent;
        parent = QFileInfo(missing).path();
    }
    const int error = ::mkdir(QFile::encodeName(missing).constData(), 0777) == 0 ? 0 : errno;
    // The folder made here was just a probe, so it is removed again.
    if (error == 0) {
        ::rmdir(QFile::encodeName(missing).constData());
        if (reason)
            *reason = QStringLiteral("The folder could not be made.");
    } else if (reason) {
        *reason = QString::fromLocal8Bit(std::strerror(error));
    }
    qWarning().noquote() << "Can't create the destination folder" << folder << ":"
                         << (reason ? *reason : QString());
    return false;
}

QString ExportNaming::outputFilePath(bool movie) const
{
    return movie ? m_destination + m_fileName : m_destination;
}

QString ExportNaming::movieFilePath() const
{
    return m_destination + m_base + QStringLiteral(".mov");
}

QString ExportNaming::imageSequenceFolder() const
{
    return m_destination + m_base;
}

QString ExportNaming::exportPath(bool movie) const
{
    return movie ? movieFilePath() : imageSequenceFolder();
}

QString ExportNaming::imageFilePattern() const
{
    return imageFilePattern(imageSequenceFolder());
}

QString ExportNaming::imageFilePattern(const QString& folder) const
{
    return folder + '/' + m_base + QStringLiteral(".%1.tiff");
}

QRegularExpression ExportNaming::sequenceFiles(const QString& base)
{
    return QRegularExpression(QStringLiteral("^%1\\.\\d{6,}\\.tiff$").arg(QRegularExpression::escape(base)));
}

QString ExportNaming::imageFileName(const QString& pattern, qint64 frameNumber)
{
    // Pads to six digits: 42 gives 000042, while 1234567 keeps its seven, which sequenceFiles
    // allows for.
    return pattern.arg(frameNumber, 6, 10, QLatin1Char('0'));
}

bool ExportNaming::isSameFile(const QString& output, const QString& source)
{
    const QFileInfo out(output);
    const QFileInfo in(source);
    // Canonical paths see through symbolic links but are empty for a missing file, so two missing
    // files would compare equal.
    if (out.exists() && in.exists())
        return out.canonicalFilePath() == in.canonicalFilePath();
    return QDir::cleanPath(out.absoluteFilePath()) == QDir::cleanPath(in.absoluteFilePath());
}

} // namespace Velora
