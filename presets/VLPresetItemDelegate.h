#pragma once

#include <QAbstractItemDelegate>

namespace Velora {

// Paints one tile of the presets strip: the thumbnail, a band with the name, or with the number
// in a small box when the preset has no name, and a white frame when selected.
class VLPresetItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 124;
    static constexpr int TileHeight = 80;

    explicit VLPresetItemDelegate(QObject* parent = nullptr);
    ~VLPresetItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width of the number box of a preset without a name.
    static int numberBoxWidth(const QString& number);
};

} // namespace Velora
