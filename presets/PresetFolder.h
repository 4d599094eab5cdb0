#pragma once

#include "records/PresetGroup.h"

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace Velora {

class PresetsFileReader;

// The presets folder's group files: each group is a file of its own, read once at start and
// written back only where its bytes changed. It takes no lock of its own: every call but the
// static ones runs with the owning PresetsManager's mutex held.
class PresetFolder
{
    Q_DECLARE_TR_FUNCTIONS(PresetsManager)

public:
    explicit PresetFolder(const QString& path);

    // The folder, ending in "/".
    QString path() const { return m_path; }

    // Removes our stale temporaries, then hands each group file's reader to add, in name order.
    // Of files of one id that hold copies of one group only the newest is read; files that cannot
    // be read are said in a critical message and left as they are.
    void readGroups(const std::function<void(PresetsFileReader&)>& add);
    // The file's group, or null with *failure saying what is wrong with the file.
    static std::unique_ptr<PresetsFileReader> readGroupFile(const QString& path, QString* failure = nullptr);
    // Writes every group to its file and removes the files of groups that are gone; answers a
    // line for each file that failed.
    QStringList writeGroups(const PresetGroupsById& groups);

    // The file name, in the presets folder, a group with that id and name is written to.
    static QString groupFileName(int id, const QString& name);
    // A failure's line in the messages: the file, then the reason.
    static QString failureLine(const QString& path, const QString& reason);

private:
    // Why the group's file was not replaced; empty when it was.
    QString writeGroup(const PresetGroup* group, const QString& fileName) const;
    // The groups in id order with the file each is written to; clashing names take the id.
    QList<std::pair<const PresetGroup*, QString>> groupFiles(const PresetGroupsById& groups) const;

    QString m_path;
    // Group files this store loaded or wrote: the only ones it may remove.
    QSet<QString> m_ownFiles;
    // Group files that could not be read; they are left as they are and their names stay taken.
    QSet<QString> m_unreadFiles;
};

} // namespace Velora
