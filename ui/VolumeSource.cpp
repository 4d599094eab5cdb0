/*
 * Turns repeated listings of volumes into arrival and removal signals. The listing made in the
 * constructor is the baseline, so volumes already present are not announced; volumes() returns the
 * latest one.
 */
#include "ui/VolumeSource.h"

#include <QStorageInfo>

namespace Velora {

VolumeSource::VolumeSource(QObject* parent, Lister lister)
    : QObject(parent), m_lister(std::move(lister)), m_known(m_lister())
{
    m_timer.setInterval(2000);
    connect(&m_timer, &QTimer::timeout, this, &VolumeSource::poll);
    m_timer.start();
}

void VolumeSource::poll()
{
    const QStringList now = m_lister();
    const QStringList before = m_known;
    // Stored before any signal, so a slot that calls volumes() or poll() works from the new list.
    m_known = now;
    for (const QString& path : before)
        if (!now.contains(path))
            emit volumeRemoved(path);
    for (const QString& path : now)
        if (!before.contains(path))
            emit volumeArrived(path);
}

QStringList VolumeSource::mountedVolumes()
{
    QStringList paths{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        QString path = volume.rootPath();
        if (!volume.isValid() || !volume.isReady())
            continue;
        if (!(path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/run/media/")) ||
              path.startsWith(QLatin1String("/mnt/"))))
            continue;
        // Added after the prefix test, so a volume mounted on /mnt itself stays out.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

QString VolumeSource::driveFromUnitMask(quint32 unitMask)
{
    // The lowest set bit wins: mask 12 has bits 2 and 3 and gives C:/.
    for (int bit = 0; bit < 26; ++bit)
        if (unitMask & (1u << bit))
            return QString(QChar('A' + bit)) + QStringLiteral(":/");
    return QString();
}

} // namespace Velora
