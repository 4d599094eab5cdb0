#pragma once

#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"

#include <memory>

namespace Velora::Test {

// Tiny clips with their asset records and clips of the shot list, as the render page gets them.
class RenderFixtures
{
public:
    // A 64 x 36 clip of the given frames without audio.
    static ClipFactory::Clip tinyClip(int frames);
    // The clip written into the folder under the file name (its extension is the clip's),
    // with its asset record filled by a metadata reader; null when either failed.
    static std::unique_ptr<AssetMetadata> asset(const QString& folder, const QString& name,
                                                const ClipFactory::Clip& clip);
    // The installation and the Media Foundation stand-in every export needs; false on failure.
    static bool startUp();
    static void shutDown();
    // A grade that leaves the picture as it is.
    static ClipSettings neutralGrade();
};

// A clip of the shot list that owns its asset record and its settings.
struct OwnedClip
{
    OwnedClip(std::unique_ptr<AssetMetadata> record);

    std::unique_ptr<AssetMetadata> asset;
    ClipSettings settings;
    SequenceItem item;
};

} // namespace Velora::Test
