#pragma once

#include "model/PresetStore.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QUuid;

namespace Velora {

class PresetsFileReader;

// The process-wide store of preset groups, presets and their thumbnails. Each group is a file of
// its own in the presets folder; thumbnails are TIFF files fanned out by UUID below its
// "thumbnails" folder, decoded once and cached. One recursive mutex guards every operation: the
// task thread edits the store while the GUI thread saves and paints thumbnails.
class PresetsManager : public PresetStore
{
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
    // Why the group's file was not replaced; empty when it was.
    QString writeSinglePresetsGroupToDisk(const PresetGroup* group, const QString& fileName);

    // The folder of a UUID's thumbnail, or with withFile its file; null stands for the null UUID.
    QString getThumbnailPath(const QUuid* uuid, bool withFile) const;
    void loadDefaultThumbnail();
    void loadThumbnail(const Preset* preset);
    void loadGroupThumbnails(const PresetGroup* group);
    // Saves the image as that preset's thumbnail, mirrored vertically when flip; the caller keeps
    // the image. A picture that cannot be written is said, kept and shown, and written with the
    // store's next write.
    void setNewThumbnailForId(const QImage* image, const QByteArray& id, bool flip);
    QImage getThumbnailForId(const QByteArray& id) const;

    int highestPresetNumber() const;
    QString presetsFolder() const { return m_folder; }
    // The file name, in the presets folder, a group with that id and name is written to.
    static QString groupFileName(int id, const QString& name);

private:
    void loadPresets();
    // getPresetForId for the store's own use, with m_mutex held.
    Preset* findPreset(const QByteArray& id) const;
    // The parsed file, or null (after a warning) when it cannot be read.
    // The file's group, or null with *failure saying what is wrong with the file.
    std::unique_ptr<PresetsFileReader> readGroupFile(const QString& path, QString* failure = nullptr) const;
    // Puts the reader's group into the store under a free id; answers the id.
    int addReadGroup(PresetsFileReader& reader);
    // Gives presets whose UUID another group already holds a new one; answers old id -> new id.
    QHash<QByteArray, QByteArray> renewClashingUuids(PresetGroup* group) const;
    // The groups in id order with the file each is written to; clashing names take the id.
    QList<std::pair<const PresetGroup*, QString>> groupFiles() const;
    // Writes the thumbnails kept in memory; answers a line for each that failed.
    QStringList writeUnwrittenThumbnails();

    mutable QRecursiveMutex m_mutex;
    QString m_folder;
    // Group files this store loaded or wrote: the only ones it may remove.
    QSet<QString> m_ownFiles;
    // Group files that could not be read; they are left as they are and their names stay taken.
    QSet<QString> m_unreadFiles;
    PresetGroupsById m_groups;
    mutable QHash<QByteArray, QImage> m_thumbnails;
    // Thumbnails whose file could not be written, by preset id: each write of the store tries
    // them again.
    QHash<QByteArray, QImage> m_unwrittenThumbnails;
    // Set for the last write, by the destructor.
    bool m_closing = false;
    QDir m_thumbnailDir;
    mutable QImage m_defaultThumbnail;
    mutable bool m_defaultLoaded;
    int32_t m_highestPresetNumber;
};

} // namespace Velora
