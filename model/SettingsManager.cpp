/*
 * Owns one settings record per clip UUID, as raw pointers, until somebody takes them. Construction
 * reads the default profile from the user settings and checks it against the camera catalogue;
 * records created afterwards start with that profile. Created and added records both pass through
 * store(), which sets a displaced record aside instead of deleting it, since a clip may still
 * point to it. The destructor deletes the current and the displaced records together.
 */
#include "model/SettingsManager.h"

#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "records/ClipSettings.h"
#include "records/UserSettings.h"

#include <QDebug>

namespace Velora {

namespace {

const QString DefaultGroup = QStringLiteral("DefaultSettings");
const QString DefaultProfileKey = QStringLiteral("DefaultProfile");

// Only Unknown makes the constructor overwrite the user's stored choice.
enum class ProfileState
{
    Unknown,
    NotInstalled,
    Installed,
};

// Whether the catalogue knows the profile and its data are installed. A catalogue that cannot be
// read says nothing about the profile: it counts as not installed, so the stored choice is kept.
ProfileState profileState(uint32_t profile)
{
    CameraListHelper* catalogue = CameraListHelper::instance();
    if (!catalogue->isLoaded() && !catalogue->load())
        return ProfileState::NotInstalled;
    const ProfileInfo* info = catalogue->getProfile(profile);
    if (!info)
        return ProfileState::Unknown;
    qDebug("Check if profile installed now.");
    return FilmStockHelper::instance()->isProfileInstalled(*info) ? ProfileState::Installed
                                                                  : ProfileState::NotInstalled;
}

} // namespace

SettingsManager::SettingsManager()
{
    {
        // The scope closes this settings object before setDefaultProfile() below may open its own.
        UserSettings file;
        file.beginGroup(DefaultGroup);
        m_defaultProfile = file.value(DefaultProfileKey, ClipSettings::DefaultSourceType).toUInt();
        file.endGroup();
    }
    switch (profileState(m_defaultProfile)) {
    case ProfileState::Installed:
        break;
    case ProfileState::NotInstalled:
        // For this run only: the next start checks the stored value again.
        qWarning("Default Profile not installed, settings the original default one");
        m_defaultProfile = ClipSettings::DefaultSourceType;
        break;
    case ProfileState::Unknown:
        qWarning("Default Profile do not even exist, settings the original default one");
        setDefaultProfile(ClipSettings::DefaultSourceType);
        break;
    }
}

SettingsManager::~SettingsManager()
{
    qDeleteAll(takeAllSettings());
}

ClipSettings* SettingsManager::createSettingsForID(const QUuid& uuid)
{
    auto* settings = new ClipSettings;
    settings->setSourceType(m_defaultProfile);
    store(uuid, settings);
    return settings;
}

bool SettingsManager::addSettingsForID(const QUuid& uuid, ClipSettings* settings)
{
    if (!settings) {
        qDebug("Can't add settings to Settings Manager.");
        return false;
    }
    store(uuid, settings);
    return true;
}

void SettingsManager::store(const QUuid& uuid, ClipSettings* settings)
{
    // For a new UUID the hash inserts a null pointer, so the reference serves both cases.
    ClipSettings*& slot = m_settings[uuid];
    // Storing the same record again must not list it as replaced: it would then be held twice and
    // deleted twice.
    if (slot && slot != settings)
        m_replaced.append(slot);
    slot = settings;
}

void SettingsManager::resetSettingsForID(const QUuid& uuid)
{
    resetSettings(getSettingsForID(uuid));
}

void SettingsManager::resetSettings(ClipSettings* settings)
{
    if (!settings)
        return;
    // Read before the assignment below wipes it. The record is overwritten in place, so pointers
    // to it stay valid.
    const uint32_t profile = settings->getSourceType();
    *settings = ClipSettings();
    settings->setSourceType(profile);
}

void SettingsManager::setDefaultProfile(uint32_t profile)
{
    m_defaultProfile = profile;
    UserSettings file;
    file.beginGroup(DefaultGroup);
    file.setValue(DefaultProfileKey, profile);
    file.endGroup();
    file.sync();
}

QList<ClipSettings*> SettingsManager::takeAllSettings()
{
    // Clearing the containers afterwards deletes no record; they now belong to the caller.
    QList<ClipSettings*> all = m_settings.values() + m_replaced;
    m_settings.clear();
    m_replaced.clear();
    return all;
}

} // namespace Velora
