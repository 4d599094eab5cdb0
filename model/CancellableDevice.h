#pragma once

#include <QElapsedTimer>
#include <QIODevice>

#include <functional>

namespace Velora {

// Reads another device through, calling a tick at most every interval while it reads; once a
// tick answers false every later read fails, so a parser over it stops at its next read.
class CancellableDevice : public QIODevice
{
public:
    // The tick answers whether to go on.
    CancellableDevice(QIODevice* source, std::function<bool()> tick, int intervalMs = 16);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool cancelled() const { return m_cancelled; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* m_source;
    std::function<bool()> m_tick;
    int m_intervalMs;
    QElapsedTimer m_sinceTick;
    bool m_cancelled = false;
};

} // namespace Velora
