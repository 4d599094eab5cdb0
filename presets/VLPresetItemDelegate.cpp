/*
 * Draws a preset tile at fixed pixel offsets from the item's top-left corner, layer over layer.
 * Name and number come from the index's roles, while the thumbnail is looked up in PresetsManager
 * by preset id. Later layers cover earlier ones, so the order matters: the white selection edges
 * go last, over the black frame.
 */
#include "presets/VLPresetItemDelegate.h"

#include "presets/PresetsManager.h"
#include "records/ListItemRole.h"
#include "records/ListRowPainting.h"

#include <QPainter>
#include <QPen>

namespace Velora {

VLPresetItemDelegate::VLPresetItemDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

VLPresetItemDelegate::~VLPresetItemDelegate() = default;

int VLPresetItemDelegate::numberBoxWidth(const QString& number)
{
    // Goes by the count of characters: "42" gets 18 pixels, "128" gets 30.
    return number.size() <= 2 ? 18 : 30;
}

void VLPresetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const QRect& rect = option.rect;
    const int x = rect.left();
    const int y = rect.top();
    painter->save();

    const QImage thumbnail =
        PresetsManager::instance()->getThumbnailForId(index.data(PresetIdRole).toByteArray());
    drawFittedImage(painter, QRect(x + 1, y + 1, 122, 61), thumbnail);

    const QRect band(x, y + 62, 123, 17);
    painter->setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(QColor(48, 48, 48));
    painter->drawRect(band);

    const QString name = index.data(PresetNameRole).toString();
    if (!name.isEmpty()) {
        painter->setPen(Qt::white);
        painter->drawText(band, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(name, Qt::ElideRight, band.width() - 4));
    } else {
        const QString number = QString::number(index.data(PresetNumberRole).toInt());
        const QRect box(x + 1, y + 63, numberBoxWidth(number), 15);
        painter->setPen(QColor(77, 76, 77));
        painter->setBrush(Qt::black);
        painter->drawRect(box);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, number);
    }

    painter->setPen(QPen(Qt::black, 1));
    // Without this the frame would be filled with the brush left from the band or number box,
    // hiding the tile.
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the given size, so 123 by 79 covers the 124 by
    // 80 tile.
    painter->drawRect(QRect(x, y, 123, 79));

    if (option.state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::white, 1));
        drawRectEdges(painter, rect);
    }
    painter->restore();
}

QSize VLPresetItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(TileWidth, TileHeight);
}

} // namespace Velora
