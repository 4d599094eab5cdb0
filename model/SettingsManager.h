#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

namespace Velora {

class ClipSettings;

// The store of every clip's settings by the clip's UUID, and the keeper of the default camera
// profile that new clips get. Built with the Model; afterwards used only by its commands.
class SettingsManager
{
public:
    // Reads the default profile from the user settings and checks it against the installation.
    SettingsManager();
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;
    ~SettingsManager();

    // A default record with the default profile, stored under uuid.
    ClipSettings* createSettingsForID(const QUuid& uuid);
    // Takes ownership of a record made elsewhere, in place of any earlier one for uuid; false
    // (and nothing stored) for a null record.
    bool addSettingsForID(const QUuid& uuid, ClipSettings* settings);
    // Back to the defaults, keeping the camera profile; an unknown uuid changes nothing.
    void resetSettingsForID(const QUuid& uuid);
    static void resetSettings(ClipSettings* settings);

    uint32_t getDefaultProfile() const { return m_defaultProfile; }
    // Stores the value and writes it to the settings file at once.
    void setDefaultProfile(uint32_t profile);

    ClipSettings* getSettingsForID(const QUuid& uuid) const { return m_settings.value(uuid, nullptr); }
    // Removes the entry; the caller owns the record.
    ClipSettings* takeSettingsForID(const QUuid& uuid) { return m_settings.take(uuid); }
    // Every record held, replaced ones included; the manager is empty afterwards.
    QList<ClipSettings*> takeAllSettings();

private:
    void store(const QUuid& uuid, ClipSettings* settings);

    QHash<QUuid, ClipSettings*> m_settings;
    // Records replaced under a UUID that a project file named twice: still used by their clips.
    QList<ClipSettings*> m_replaced;
    uint32_t m_defaultProfile;
};

} // namespace Velora
