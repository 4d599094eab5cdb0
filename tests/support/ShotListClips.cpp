/*
 * Makes numbered assets once and builds any number of clips on them. Asset i gets the path
 * /clips/clip<i>.mov, which is only a name here: no file is made, and the records are filled in
 * directly.
 */
#include "tests/support/ShotListClips.h"

#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QCryptographicHash>

namespace Velora::Test {

ShotListClips::ShotListClips(int count)
{
    for (int i = 0; i < count; ++i) {
        auto asset = std::make_unique<AssetMetadata>();
        asset->path = QStringLiteral("/clips/clip%1.mov").arg(i);
        asset->name = QStringLiteral("clip%1.mov").arg(i);
        asset->id = QCryptographicHash::hash(asset->path.toUtf8(), QCryptographicHash::Md5);
        // newClip() uses this count as the end trim point, so a new clip spans 0 to 100.
        asset->frames = 100;
        asset->filled = true;
        m_assets.push_back(std::move(asset));
    }
}

SequenceItem* ShotListClips::newClip(int index, const QByteArray& presetId) const
{
    // The asset stays owned by m_assets, while settings and clip are new on each call and pass to
    // the caller. An index beyond the count throws from vector::at().
    auto* item = new SequenceItem(asset(index), new ClipSettings, 0, asset(index)->frames);
    item->setPresetUUID(presetId);
    return item;
}

BaseTask* ShotListClips::addRecord(int index, const QByteArray& presetId) const
{
    return new BaseTask(BaseTask::AddSequenceItem, BaseTask::OwnedSequenceItem(newClip(index, presetId)));
}

} // namespace Velora::Test
