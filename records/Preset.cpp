/*
 * Creates presets and copies them deeply, giving a copy a new random UUID unless it is told to
 * keep the source's.
 */
#include "records/Preset.h"

namespace Velora {

Preset::Preset() : m_uuid(QUuid::createUuid()), m_number(0) {}

Preset::Preset(const Preset& other, bool keepUuid)
    : m_uuid(keepUuid ? other.m_uuid : QUuid::createUuid()), m_name(other.m_name), m_number(other.m_number),
      m_settings(other.m_settings ? std::make_unique<ClipSettings>(*other.m_settings) : nullptr)
{
}

Preset::~Preset() = default;

void Preset::setSettings(ClipSettings* settings)
{
    // Resetting to the record already held would delete it and leave a dangling pointer.
    if (settings != m_settings.get())
        m_settings.reset(settings);
}

} // namespace Velora
