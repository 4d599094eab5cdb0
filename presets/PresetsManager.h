#pragma once

#include "model/PresetStore.h"
#include "presets/PresetFolder.h"
#include "presets/PresetThumbnails.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

class QUuid;

namespace Velora {

class PresetsFileReader;

// The process-wide store of preset groups, presets and their thumbnails. The groups' files are
// its PresetFolder's, the pictures its PresetThumbnails'. One recursive mutex guards every
// operation, theirs included: the task thread edits the store while the GUI thread saves and
// paints thumbnails.
class PresetsManager : public PresetStore
{
    Q_DECLARE_TR_FUNCTIONS(PresetsManager)

public:
    // Loads every group file of the folder.
    explicit PresetsManager(const QString& presetsFolder);
    PresetsManager(const PresetsManager&) = delete;
    PresetsManager& operator=(const PresetsManager&) = delete;
    // Writes every group, then frees them. What cannot be written is said; it is lost then.
    ~PresetsManager() override;

    // The store of the user's presets folder, made on first use.
    static PresetsManager* instance();
    static void destroyInstance();

    const PresetGroupsById* getGroups() const override;
    PresetGroup* getGroup(int id) const override;
    PresetsByUuid* getPresetsFromGroup(int id) const override;
    const PresetGroup* createNewGroup(const QString& name) override;
    PresetGroup* takeGroup(int id) override;
    void insertGroup(PresetGroup* group) override;
    void renamePresetGroup(int id, const QString& name) override;

    Preset* getPresetForId(const QByteArray& id) const override;
    Preset* createPreset(const ClipSettings* settings, int groupId) override;
    int nextPresetNumber() override;
    std::optional<PresetCopy> removePreset(const QByteArray& id) override;
    bool restorePreset(const PresetCopy& copy) override;
    void renamePreset(const QByteArray& id, const QString& name) override;
    void copyThumbnail(const QByteArray& fromId, const QByteArray& toId) override;

    // Writes every group and the thumbnails not written yet. Whatever fails is said in one
    // critical message, each file with the system's reason, and stays in memory for the next
    // write.
    void writePresetsToDisk() override;
    // A failure is said in a critical message naming the file and the reason.
    bool exportPresetGroup(int id, const QString& path) override;
    int importPresetGroup(const QString& path) override;

    // The group's id, or -1 when the file cannot be read.
    int readPresetsFile(const QString& path, QString* failure = nullptr);

    // The folder of a UUID's thumbnail, or with withFile its file; null stands for the null UUID.
    QString getThumbnailPath(const QUuid* uuid, bool withFile) const;
    void loadThumbnail(const Preset* preset);
    // Saves the image as that preset's thumbnail, mirrored vertically when flip; the caller keeps
    // the image. A picture that cannot be written is said, kept and shown, and written with the
    // store's next write.
    void setNewThumbnailForId(const QImage* image, const QByteArray& id, bool flip);
    QImage getThumbnailForId(const QByteArray& id) const;

    int highestPresetNumber() const;
    QString presetsFolder() const { return m_folder.path(); }

private:
    void loadPresets();
    // getPresetForId for the store's own use, with m_mutex held.
    Preset* findPreset(const QByteArray& id) const;
    // Puts the reader's group into the store under a free id; answers the id.
    int addReadGroup(PresetsFileReader& reader);
    // Gives presets whose UUID another group already holds a new one; answers old id -> new id.
    QHash<QByteArray, QByteArray> renewClashingUuids(PresetGroup* group) const;

    mutable QRecursiveMutex m_mutex;
    PresetFolder m_folder;
    PresetThumbnails m_thumbnails;
    PresetGroupsById m_groups;
    // Set for the last write, by the destructor.
    bool m_closing = false;
    int32_t m_highestPresetNumber;
};

} // namespace Velora
