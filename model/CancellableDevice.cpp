/*
 * Forwards reads to a source device, asking the tick first when it is due, so the refused read
 * itself returns -1 and leaves the source untouched.
 */
#include "model/CancellableDevice.h"

namespace Velora {

CancellableDevice::CancellableDevice(QIODevice* source, std::function<bool()> tick, int intervalMs)
    : m_source(source), m_tick(std::move(tick)), m_intervalMs(intervalMs)
{
    m_sinceTick.start();
    // Opens this device only; the source must be open for reading already.
    open(QIODevice::ReadOnly);
}

qint64 CancellableDevice::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + (m_cancelled ? 0 : m_source->bytesAvailable());
}

qint64 CancellableDevice::readData(char* data, qint64 maxSize)
{
    if (!m_cancelled && m_sinceTick.hasExpired(m_intervalMs)) {
        m_cancelled = !m_tick();
        // Restarted after the tick, so its running time does not count towards the next interval.
        m_sinceTick.restart();
    }
    if (m_cancelled) {
        setErrorString(QStringLiteral("Reading was cancelled"));
        return -1;
    }
    return m_source->read(data, maxSize);
}

} // namespace Velora
