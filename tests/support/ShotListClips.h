#pragma once

#include "model/BaseTask.h"
#include "records/AssetMetadata.h"

#include <memory>
#include <vector>

namespace Velora::Test {

// Assets, and clips made from them as a project file reader hands them to the Model.
class ShotListClips
{
public:
    explicit ShotListClips(int count = 3);

    AssetMetadata* asset(int index) const { return m_assets.at(size_t(index)).get(); }
    // A clip of that asset with settings of its own, linked to presetId when it is not empty.
    SequenceItem* newClip(int index, const QByteArray& presetId = QByteArray()) const;
    // The record that adds such a clip to the shot list.
    BaseTask* addRecord(int index, const QByteArray& presetId = QByteArray()) const;

private:
    std::vector<std::unique_ptr<AssetMetadata>> m_assets;
};

} // namespace Velora::Test
