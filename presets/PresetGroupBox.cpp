/*
 * Keeps combo box entries tied to groups through the id in their item data, never through their
 * text or position. Every lookup goes through idAt, so entries without a number all count as -1.
 * Order is upheld on insertion alone, which assumes the box is already sorted.
 */
#include "presets/PresetGroupBox.h"

#include <QComboBox>

#include <algorithm>

namespace Velora {

int PresetGroupBox::idAt(const QComboBox* box, int index)
{
    bool ok = false;
    const int id = box->itemData(index).toInt(&ok);
    return ok ? id : -1;
}

int PresetGroupBox::currentId(const QComboBox* box)
{
    return idAt(box, box->currentIndex());
}

int PresetGroupBox::indexOfId(const QComboBox* box, int id)
{
    for (int i = 0; i < box->count(); ++i) {
        if (idAt(box, i) == id)
            return i;
    }
    return -1;
}

void PresetGroupBox::insertGroup(QComboBox* box, int id, const QString& name)
{
    int at = 0;
    // With ids 1, 4 and 7, inserting 5 stops at index 2, before the 7. Entries without an id count
    // as -1 and stay ahead of ids from 0 up.
    while (at < box->count() && idAt(box, at) < id)
        ++at;
    box->insertItem(at, name, id);
}

QList<std::pair<int, QString>> PresetGroupBox::entriesOf(const PresetGroupsById& groups)
{
    QList<std::pair<int, QString>> entries;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (group.value())
            entries.append({group.key(), group.value()->getName()});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

void PresetGroupBox::addGroups(QComboBox* box, const QList<std::pair<int, QString>>& entries)
{
    for (const auto& [id, name] : entries)
        insertGroup(box, id, name);
}

void PresetGroupBox::removeGroup(QComboBox* box, int id)
{
    // Runs backwards because removing an entry shifts the later ones down; a forward loop would
    // skip one.
    for (int i = box->count() - 1; i >= 0; --i) {
        if (idAt(box, i) == id)
            box->removeItem(i);
    }
}

void PresetGroupBox::renameGroup(QComboBox* box, int id, const QString& name)
{
    for (int i = 0; i < box->count(); ++i) {
        if (idAt(box, i) == id)
            box->setItemText(i, name);
    }
}

} // namespace Velora
