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
    while (at < box->count() && idAt(box, at) < id)
        ++at;
    box->insertItem(at, name, id);
}

void PresetGroupBox::addGroups(QComboBox* box, const PresetGroupsById& groups, int skip)
{
    QList<int> ids = groups.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : qAsConst(ids)) {
        const PresetGroup* group = groups.value(id);
        if (group && id != skip)
            insertGroup(box, id, group->getName());
    }
}

void PresetGroupBox::removeGroup(QComboBox* box, int id)
{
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
