#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace Velora {

class Preset;
class PresetGroup;

// A group's presets by UUID, and the store's groups by id, as the views receive them.
using PresetsByUuid = QHash<QUuid, Preset*>;
using PresetGroupsById = QHash<int, PresetGroup*>;

// A named group of presets. The group owns its presets; the hash exists once a preset was added
// (a group without one and a group with an empty one mean the same).
class PresetGroup
{
public:
    PresetGroup(int32_t id, const QString& name);
    PresetGroup(const PresetGroup&) = delete;
    PresetGroup& operator=(const PresetGroup&) = delete;
    ~PresetGroup();

    // Takes ownership; a preset held under the same UUID before is deleted. Null adds nothing.
    void addPreset(Preset* preset);
    // The preset held under uuid, or null.
    Preset* getPreset(const QUuid& uuid) const;

    int32_t getId() const { return m_id; }
    const QString& getName() const { return m_name; }
    // Null until a preset has been added.
    const PresetsByUuid* getPresets() const { return m_presets ? &*m_presets : nullptr; }
    PresetsByUuid* getPresets() { return m_presets ? &*m_presets : nullptr; }

    void setId(int32_t id) { m_id = id; }
    void setName(const QString& name) { m_name = name; }

private:
    int32_t m_id;
    QString m_name;
    std::optional<PresetsByUuid> m_presets;
};

} // namespace Velora
