/*
 * Tells whether a path is a usable clip, with the cheapest test first: the extension, then a
 * record in the metadata service, and only then opening the file in a reader.
 */
#include "media/VideoFileTest.h"

#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"

#include <QCryptographicHash>

namespace Velora {

bool VideoFileTest::hasVideoExtension(const QString& fileName)
{
    static const char* const extensions[] = {".MP4", ".MTS", ".MOV", ".AVI",  ".M4V", ".MPEG",
                                             ".MXF", ".R3D", ".3GP", ".MT2S", ".MPG"};
    const QString name = fileName.toUpper();
    for (const char* extension : extensions) {
        if (name.endsWith(QLatin1String(extension)))
            return true;
    }
    return false;
}

bool VideoFileTest::isVideoFile(const QString& fileName, const QString& absolutePath)
{
    if (!hasVideoExtension(fileName))
        return false;
    const QByteArray id = QCryptographicHash::hash(absolutePath.toUtf8(), QCryptographicHash::Md5);
    // A record is enough, even one not filled yet or found unreadable. The id must be hashed as
    // getMetadata() does it, or known files are opened again.
    if (MetadataManager::instance()->metadataForId(id))
        return true;
    AssetMetadata probe;
    probe.path = absolutePath;
    WinSourceReader reader(false);
    const bool opens = reader.initializeFromMetadata(&probe);
    reader.close();
    return opens;
}

} // namespace Velora
