/*
 * Turns shots into temporary records, serialises them with ProjectFileWriter and saves the bytes,
 * or edits a finished document at one chosen match. Both ways of making a project go through
 * projectOf, whose empty result stands for failure. The records exist only while the document is
 * written.
 */
#include "tests/support/ProjectFixtures.h"

#include "model/BaseTask.h"
#include "model/ProjectFileWriter.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace Velora::Test {

QByteArray ProjectFixtures::projectOf(const QList<SequenceItem*>& items)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // value(0) gives a null current item for an empty list, where first() would not be allowed.
    ProjectFileWriter writer(false, &items, items.value(0));
    return writer.writeToXML(&buffer) ? buffer.data() : QByteArray();
}

bool ProjectFixtures::writeProject(const QString& path, const QList<Shot>& shots)
{
    // These vectors own the records, while items holds bare pointers into them; they have to live
    // until projectOf returns.
    std::vector<std::unique_ptr<AssetMetadata>> assets;
    std::vector<std::unique_ptr<ClipSettings>> settings;
    std::vector<std::unique_ptr<SequenceItem>> owned;
    QList<SequenceItem*> items;
    for (const Shot& shot : shots) {
        auto asset = std::make_unique<AssetMetadata>();
        const QFileInfo info(shot.clip);
        asset->path = info.filePath();
        asset->name = info.fileName();
        // The id is derived from the path alone, so two shots of the same clip get equal ids.
        asset->id = QCryptographicHash::hash(asset->path.toUtf8(), QCryptographicHash::Md5);
        settings.push_back(std::make_unique<ClipSettings>());
        owned.push_back(
            std::make_unique<SequenceItem>(asset.get(), settings.back().get(), shot.start, shot.end));
        items << owned.back().get();
        assets.push_back(std::move(asset));
    }
    const QByteArray document = projectOf(items);
    QSaveFile file(path);
    // The checks run in this order so that an empty document never opens the file, and a short
    // write never reaches commit(), which leaves what was at the path before.
    return !document.isEmpty() && file.open(QIODevice::WriteOnly) &&
           file.write(document) == document.size() && file.commit();
}

void ProjectFixtures::deleteClips(const QList<SequenceItem*>& items)
{
    for (SequenceItem* item : items)
        BaseTask::SequenceItemDeleter()(item);
}

QByteArray ProjectFixtures::replaced(QByteArray document, const QByteArray& from, const QByteArray& to,
                                     int occurrence)
{
    // Starting at -1 makes the first search begin at 0. Each next one begins a byte after the last
    // match's start, so overlapping matches count: "aa" in "aaa" is found at 0, then at 1.
    int at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = document.indexOf(from, at + 1);
    return at < 0 ? document : document.replace(at, from.size(), to);
}

} // namespace Velora::Test
