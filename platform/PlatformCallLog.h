#pragma once

#include <QMutex>
#include <QStringList>

namespace Velora {

// Records the process-wide platform calls that have no work to do here (COM, Media
// Foundation start-up), so that their order can be checked.
class PlatformCallLog
{
public:
    static void record(const QString& call);
    static QStringList calls();
    static void clear();

private:
    static QMutex s_mutex;
    static QStringList s_calls;
};

} // namespace Velora
