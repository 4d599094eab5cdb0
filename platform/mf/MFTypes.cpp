#include "platform/mf/MFTypes.h"

#include <QHashFunctions>

namespace Velora {

QString guidToString(REFGUID g)
{
    QString text = QStringLiteral("{%1-%2-%3-")
                       .arg(g.Data1, 8, 16, QLatin1Char('0'))
                       .arg(g.Data2, 4, 16, QLatin1Char('0'))
                       .arg(g.Data3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return (text + QLatin1Char('}')).toUpper();
}

uint qHash(const GUID& guid, uint seed)
{
    return ::qHashBits(&guid, sizeof(GUID), seed);
}

} // namespace Velora
