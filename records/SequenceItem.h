#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QUuid>

namespace Velora {

class AssetMetadata;
class ClipSettings;

// One clip of the shot list. The asset belongs to the metadata service, the settings to the
// Model's settings manager; a copy names the same clip (same UUID).
class SequenceItem
{
public:
    SequenceItem(AssetMetadata* asset = nullptr, ClipSettings* settings = nullptr, uint startingPoint = 0,
                 uint endingPoint = 0, const QUuid& uuid = QUuid());

    // Frames between the in and out points.
    int frameCount() const;
    // The same count for an asset of that many frames, for views that keep only the numbers.
    static int frameCount(int assetFrames, uint startingPoint, uint endingPoint);
    // Same file, not trimmed at either end.
    bool isUntrimmedClipOf(const AssetMetadata* asset) const;
    // Brings the trims within a clip of that many frames (0: a length not known, when only the
    // range of frame counts bounds them): start before end, end at most the frames. True when
    // either changed.
    bool clampTrims(uint frames);
    // Follows a file that now has frames where it had previousFrames: a clip that held the whole
    // file holds the whole new one, trims stay where they were within it. A length not known (0)
    // changes nothing. True when either point changed.
    bool refitTrims(uint previousFrames, uint frames);

    AssetMetadata* getAsset() const { return m_asset; }
    ClipSettings* getSettings() const { return m_settings; }
    uint getStartingPoint() const { return m_startingPoint; }
    uint getEndingPoint() const { return m_endingPoint; }
    const QUuid& getUuid() const { return m_uuid; }
    QByteArray getPresetUUID() const { return m_presetId; }

    void setAsset(AssetMetadata* asset) { m_asset = asset; }
    void setSettings(ClipSettings* settings) { m_settings = settings; }
    void setStartingPoint(uint value) { m_startingPoint = value; }
    void setEndingPoint(uint value) { m_endingPoint = value; }
    void setUuid(const QUuid& uuid) { m_uuid = uuid; }
    void setPresetUUID(const QByteArray& id) { m_presetId = id; }

private:
    AssetMetadata* m_asset;
    ClipSettings* m_settings;
    uint m_startingPoint;
    uint m_endingPoint;
    QUuid m_uuid;
    QByteArray m_presetId;
};

} // namespace Velora

Q_DECLARE_METATYPE(Velora::SequenceItem)
