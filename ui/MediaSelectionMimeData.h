#pragma once

#include <QMimeData>
#include <QPointer>

#include <memory>

namespace Velora {

class VLMediaListWidget;

// The data of a drag from the media list, read when the drop asks for it: the rows selected
// then, which are the rows the list shows highlighted. A select-all during a folder scan keeps
// taking the rows that arrive, so the drop carries them too. Once the list is gone, the rows
// selected when the drag began.
class MediaSelectionMimeData : public QMimeData
{
    Q_OBJECT
public:
    // Takes the data of the rows selected as the drag begins.
    MediaSelectionMimeData(VLMediaListWidget* list, std::unique_ptr<QMimeData> atStart);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

private:
    QPointer<VLMediaListWidget> m_list;
    std::unique_ptr<QMimeData> m_atStart;
};

} // namespace Velora
