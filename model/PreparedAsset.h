#pragma once

namespace Velora {

class AssetMetadata;

// A clip's file looked up before its command takes the state lock: the video-file test and the
// wait for the metadata are done. Null when the file is no clip. The metadata service owns it.
struct PreparedAsset
{
    AssetMetadata* asset = nullptr;
};

} // namespace Velora
