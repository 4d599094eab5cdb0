/*
 * Builds a zip archive in memory through QuaZip, one stored file per list entry.
 */
#include "tests/support/ProfileArchive.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>

namespace Velora::Test {

QByteArray zipOf(const QList<ArchiveEntry>& entries)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const ArchiveEntry& entry : entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(entry.name);
        // Zip keeps Unix file modes in the high 16 bits of the external attributes; 0120777 is a
        // symbolic link with full permissions, and its bytes are the target.
        if (entry.link)
            info.externalAttr = quint32(0120777) << 16;
        if (!file.open(QIODevice::WriteOnly, info))
            return {};
        file.write(entry.bytes);
        file.close();
    }
    zip.close();
    return buffer.data();
}

} // namespace Velora::Test
