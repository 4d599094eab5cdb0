#pragma once

#include "film/ProfileInfo.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velora {

// The camera catalogue: manufacturers, their models and each model's profiles, read from the
// newest "cameraList_vNNN.xml" in the resources folder. The file is read by a plain tag
// scanner whose rules are part of the format (attributes in a fixed order, found by substring),
// so files written for it keep working.
class CameraListHelper
{
public:
    struct Profile
    {
        std::string name;
        std::unique_ptr<ProfileInfo> info;
    };
    struct Model
    {
        std::string name;
        std::vector<Profile> profiles;
    };
    struct Manufacturer
    {
        std::string name;
        std::vector<Model> models;
    };

    // The process-wide catalogue of the installation's resources folder; located, not parsed.
    static CameraListHelper* instance();

    // A catalogue of the given resources folder; locates its file at once.
    explicit CameraListHelper(const QString& resourcesFolder);
    CameraListHelper(const CameraListHelper&) = delete;
    CameraListHelper& operator=(const CameraListHelper&) = delete;

    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    // Reads and parses the located file; true once the whole catalogue was read. A loaded
    // catalogue is never read again.
    bool load();
    // The record of a profile value (its four id bytes, the first lowest); null when unknown.
    ProfileInfo* getProfile(uint32_t value) const;
    // The manufacturers in file order (empty until loaded); never changes after loading.
    const std::vector<Manufacturer>* manufacturers() const { return &m_manufacturers; }
    // Locates the newest catalogue file; an empty path when there is none.
    void getXMLPath();

    QString path() const { return m_path; }
    // Why the last load failed to read the file (kept for diagnosis, never shown).
    QString failureReason() const { return m_failureReason; }

private:
    bool readFile(std::string* text);

    std::vector<Manufacturer> m_manufacturers;
    std::map<uint32_t, ProfileInfo*> m_profilesByValue;
    QString m_path;
    QString m_resourcesFolder;
    QString m_failureReason;
    std::atomic<bool> m_loaded{false};
    mutable QMutex m_mutex;
};

} // namespace Velora
