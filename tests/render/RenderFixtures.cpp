/*
 * Makes the small inputs of an export and brackets a test run with the start and stop of Media
 * Foundation. A clip description becomes a file, a metadata reader fills a record from it, and
 * OwnedClip joins that record to neutral settings and a list item.
 */
#include "tests/render/RenderFixtures.h"

#include "media/WinSourceReader.h"
#include "platform/MediaFoundationStartup.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>

namespace Velora::Test {

ClipFactory::Clip RenderFixtures::tinyClip(int frames)
{
    ClipFactory::Clip clip;
    clip.size = QSize(64, 36);
    clip.frames = frames;
    clip.audio = false;
    return clip;
}

std::unique_ptr<AssetMetadata> RenderFixtures::asset(const QString& folder, const QString& name,
                                                     const ClipFactory::Clip& clip)
{
    const QString path = ClipFactory::make(folder, name, clip);
    if (path.isEmpty())
        return nullptr;
    auto record = std::make_unique<AssetMetadata>();
    record->path = path;
    record->name = QFileInfo(path).fileName();
    WinSourceReader reader(true);
    if (!reader.initializeFromMetadata(record.get()) || !reader.fillMetadata())
        return nullptr;
    return record;
}

bool RenderFixtures::startUp()
{
    return TestEnvironment::writeDataRoot() && MFStartup(MF_VERSION) == S_OK;
}

void RenderFixtures::shutDown()
{
    MFShutdown();
}

ClipSettings RenderFixtures::neutralGrade()
{
    ClipSettings settings;
    settings.setStockLUTAmount(0);
    settings.setStockCurveAmount(0);
    settings.setGrainAmount(0);
    return settings;
}

// Members are built in declaration order, so the item can take the addresses of asset and
// settings. The parameter is already moved from, hence the test on the member; a null record gives
// the range 0 to 0.
OwnedClip::OwnedClip(std::unique_ptr<AssetMetadata> record)
    : asset(std::move(record))
    , settings(RenderFixtures::neutralGrade())
    , item(asset.get(), &settings, 0, asset ? asset->frames : 0, QUuid::createUuid())
{
}

} // namespace Velora::Test
