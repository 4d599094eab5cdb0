#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace Velora {

// The mounted volumes, polled every two seconds; arrivals and removals come out as the same
// notices a device message would give. The lister can be replaced, so tests can feed volumes.
class VolumeSource : public QObject
{
    Q_OBJECT
public:
    using Lister = std::function<QStringList()>;

    explicit VolumeSource(QObject* parent = nullptr, Lister lister = mountedVolumes);

    QStringList volumes() const { return m_known; }
    // Lists again and reports the differences.
    void poll();

    // The root and every volume mounted under /media, /run/media and /mnt, with a closing slash.
    static QStringList mountedVolumes();
    // "A:/" for bit 0 of a device notice's unit mask up to "Z:/" for bit 25; empty when none.
    static QString driveFromUnitMask(quint32 unitMask);

Q_SIGNALS:
    void volumeArrived(const QString& path);
    void volumeRemoved(const QString& path);

private:
    Lister m_lister;
    QStringList m_known;
    QTimer m_timer;
};

} // namespace Velora
