/*
 * Answers a drop from the list's current selection, falling back format by format on the data held
 * since construction.
 */
#include "ui/MediaSelectionMimeData.h"

#include "ui/VLMediaListWidget.h"

namespace Velora {

MediaSelectionMimeData::MediaSelectionMimeData(VLMediaListWidget* list, std::unique_ptr<QMimeData> atStart)
    : m_list(list), m_atStart(std::move(atStart))
{
}

QStringList MediaSelectionMimeData::formats() const
{
    // The offered formats stay those of the start, even if the selection changes later.
    return m_atStart ? m_atStart->formats() : QStringList();
}

QVariant MediaSelectionMimeData::retrieveData(const QString& mimeType, QVariant::Type) const
{
    if (m_list) {
        const std::unique_ptr<QMimeData> now(m_list->selectionData());
        if (now && now->hasFormat(mimeType))
            return now->data(mimeType);
    }
    return m_atStart ? m_atStart->data(mimeType) : QVariant();
}

} // namespace Velora
