/*
 * Finds tiles by the preset id stored in their item data; removal and renaming both go through
 * that search and do nothing for an unknown id.
 */
#include "presets/VLPresetsList.h"

#include "records/ListItemRole.h"

#include <QMouseEvent>

namespace Velora {

VLPresetsList::VLPresetsList(QWidget* parent) : QListWidget(parent) {}

QListWidgetItem* VLPresetsList::findPresetItem(const QByteArray& uuid) const
{
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(PresetIdRole).toByteArray() == uuid)
            return item(i);
    }
    return nullptr;
}

void VLPresetsList::removePresetItem(const QByteArray& uuid)
{
    // Deleting an item also takes it out of its list widget; deleting null does nothing.
    delete findPresetItem(uuid);
}

void VLPresetsList::renamePresetItem(const QByteArray& uuid, const QString& name)
{
    if (QListWidgetItem* tile = findPresetItem(uuid)) {
        tile->setData(PresetNameRole, name);
        viewport()->update();
    }
}

void VLPresetsList::mousePressEvent(QMouseEvent* event)
{
    if (!itemAt(event->pos()))
        clearSelection();
    QListWidget::mousePressEvent(event);
}

} // namespace Velora
