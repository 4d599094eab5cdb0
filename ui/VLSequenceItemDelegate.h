#pragma once

#include <QAbstractItemDelegate>

namespace Velora {

class Controller;

// Paints a tile of the sequence strip: the clip's thumbnail, the trimmed-away parts shaded with
// red in and out marks, the applied preset's label and, when selected, a white frame.
class VLSequenceItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 124;
    static constexpr int TileHeight = 80;
    // The thumbnail's rectangle, centred in the tile.
    static constexpr int PictureWidth = 122;
    static constexpr int PictureHeight = 76;

    explicit VLSequenceItemDelegate(QObject* parent = nullptr);

    // Where the picture lies in a tile of that rectangle.
    static QRect pictureRect(const QRect& tile);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The applied preset's label in a tile of that rectangle; reads the preset under the
    // controller's model lock (unlocked without one).
    static void paintPresetLabel(QPainter* painter, const QRect& tile, const QByteArray& presetId,
                                 const Controller* controller);

private:
    static void paintTrim(QPainter* painter, const QRect& picture, const QModelIndex& index);
};

} // namespace Velora
