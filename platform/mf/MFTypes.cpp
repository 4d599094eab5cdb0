/*
 * Hashes the same 16 bytes that operator== compares, so equal GUIDs hash alike.
 */
#include "platform/mf/MFTypes.h"

#include <QHashFunctions>

namespace Velora {

uint qHash(const GUID& guid, uint seed)
{
    return ::qHashBits(&guid, sizeof(GUID), seed);
}

} // namespace Velora
