#pragma once

#include "records/ClipSettings.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>

namespace Velora {

// A saved grade under a name and a number. The preset owns its settings; two presets never share
// a settings record.
class Preset
{
public:
    // A fresh random UUID, an empty name, number 0 and no settings.
    Preset();
    // Name, number and a settings record of its own copied from other; other's UUID when keepUuid.
    Preset(const Preset& other, bool keepUuid);
    Preset(Preset&& other) noexcept = default;
    Preset& operator=(Preset&& other) noexcept = default;
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;
    ~Preset();

    const QUuid& getUuid() const { return m_uuid; }
    // The preset's identity in commands and thumbnail names: the UUID's text form.
    QByteArray getId() const { return m_uuid.toByteArray(); }
    const QString& getName() const { return m_name; }
    int32_t getNumber() const { return m_number; }
    ClipSettings* getSettings() const { return m_settings.get(); }

    void setUuid(const QUuid& uuid) { m_uuid = uuid; }
    void setName(const QString& name) { m_name = name; }
    void setNumber(int32_t number) { m_number = number; }
    // Takes ownership of settings; the record held before is deleted.
    void setSettings(ClipSettings* settings);

private:
    QUuid m_uuid;
    QString m_name;
    int32_t m_number;
    std::unique_ptr<ClipSettings> m_settings;
};

} // namespace Velora
