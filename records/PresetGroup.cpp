/*
 * Holds presets in a hash keyed by UUID and deletes them when they are replaced or the group dies.
 */
#include "records/PresetGroup.h"

#include "records/Preset.h"

namespace Velora {

PresetGroup::PresetGroup(int32_t id, const QString& name) : m_id(id), m_name(name) {}

PresetGroup::~PresetGroup()
{
    if (m_presets)
        qDeleteAll(*m_presets);
}

void PresetGroup::addPreset(Preset* preset)
{
    if (!m_presets)
        m_presets.emplace();
    if (!preset)
        return;
    // An unknown UUID gets a null slot here. The key is not updated if the preset's UUID changes
    // later.
    Preset*& slot = (*m_presets)[preset->getUuid()];
    // Adding the preset already held must not delete it.
    if (slot != preset)
        delete slot;
    slot = preset;
}

Preset* PresetGroup::getPreset(const QUuid& uuid) const
{
    return m_presets ? m_presets->value(uuid, nullptr) : nullptr;
}

} // namespace Velora
