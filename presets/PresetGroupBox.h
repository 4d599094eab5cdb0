#pragma once

#include "records/PresetGroup.h"

#include <QList>
#include <QString>

#include <utility>

class QComboBox;

namespace Velora {

// The preset group combo boxes of the strip and the manager: one entry per group, the group id
// as item data, entries kept in ascending id order so that "the first entry" does not depend on
// the order of a hash.
class PresetGroupBox
{
public:
    // The id of an entry, or -1 when it holds none.
    static int idAt(const QComboBox* box, int index);
    static int currentId(const QComboBox* box);
    static int indexOfId(const QComboBox* box, int id);
    // Inserts the group before the first entry with a higher id.
    static void insertGroup(QComboBox* box, int id, const QString& name);
    // The ids and names of the groups in ascending id order: read under the model's lock, shown
    // after it, so that no slot the boxes set off runs while it is held.
    static QList<std::pair<int, QString>> entriesOf(const PresetGroupsById& groups);
    static void addGroups(QComboBox* box, const QList<std::pair<int, QString>>& entries);
    static void removeGroup(QComboBox* box, int id);
    static void renameGroup(QComboBox* box, int id, const QString& name);
};

} // namespace Velora
