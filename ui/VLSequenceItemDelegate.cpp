/*
 * Draws one tile of the strip in layers: the thumbnail, the shading of the trimmed ends, the
 * preset label and last the selection frame, so that later layers cover earlier ones. Everything
 * shown is looked up at paint time from the ids and frame numbers stored in the tile's roles, so
 * changing a role and repainting is enough to update a tile. The label takes one of three forms:
 * an asterisk without a preset, a number for a preset without a name, or the name on a band.
 */
#include "ui/VLSequenceItemDelegate.h"

#include "media/MetadataManager.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/ListRowPainting.h"
#include "records/Preset.h"
#include "ui/VLSequenceWidget.h"

#include <QPainter>
#include <QPainterPath>

namespace Velora {

namespace {

// An alpha of 200 out of 255 lets the trimmed part of the picture show faintly through.
const QColor TrimShade(77, 77, 77, 200);
const QColor LabelOutline(77, 76, 77);

// A black box outlined in the label colour, with the text in white.
void paintLabelBox(QPainter* painter, const QRect& box, const QRect& textRect, int flags, const QString& text)
{
    painter->fillRect(box, Qt::black);
    painter->setPen(LabelOutline);
    drawRectEdges(painter, box);
    painter->setPen(Qt::white);
    painter->drawText(textRect, flags, text);
}

} // namespace

VLSequenceItemDelegate::VLSequenceItemDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

QRect VLSequenceItemDelegate::pictureRect(const QRect& tile)
{
    // QRect's right() and bottom() are inclusive, so both sides of the subtraction are sizes less
    // one. A 124 by 80 tile at (0, 0) gives (123 - 121) / 2 = 1 and (79 - 75) / 2 = 2, a picture
    // at (1, 2).
    const int left = tile.left() + (tile.right() - tile.left() - (PictureWidth - 1)) / 2;
    const int top = tile.top() + (tile.bottom() - tile.top() - (PictureHeight - 1)) / 2;
    return QRect(left, top, PictureWidth, PictureHeight);
}

void VLSequenceItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The steps below change pen and font; restoring them keeps one tile's settings out of the
    // next.
    painter->save();
    const QRect picture = pictureRect(option.rect);
    drawFittedImage(painter, picture,
                    MetadataManager::instance()->thumbnail(index.data(AssetIdRole).toByteArray()));
    paintTrim(painter, picture, index);
    // The controller is reached through the strip being painted. In another kind of widget the
    // cast gives null, and the label is then read without the lock.
    const auto* strip = qobject_cast<const VLSequenceWidget*>(option.widget);
    paintPresetLabel(painter, option.rect, index.data(PresetIdRole).toByteArray(),
                     strip ? strip->controller() : nullptr);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::white, 1));
        drawRectEdges(painter, picture);
    }
    painter->restore();
}

void VLSequenceItemDelegate::paintTrim(QPainter* painter, const QRect& picture, const QModelIndex& index)
{
    MetadataManager* service = MetadataManager::instance();
    AssetMetadata* record = service->metadataForId(index.data(AssetIdRole).toByteArray());
    if (!record)
        record = service->getMetadata(index);
    // The lookup writes the record until it is marked filled; its frame count is 0 before.
    if (!service->isFilled(record))
        return;
    const int frames = int(record->frames);
    // The positions below are divided by the frame count, so a clip without frames gets no marks.
    if (frames <= 0)
        return;
    const int start = index.data(StartingPointRole).toInt();
    const int end = index.data(EndingPointRole).toInt();
    const QPen red(Qt::red, 1);
    const int left = picture.left();
    const int top = picture.top();
    if (start > 0) {
        // With 1000 frames and a start at 250 this is 122 * 250 / 1000 = 30 pixels of shade, with
        // the red line on the next column. The product is made in 64 bits because 122 times a
        // frame number above about 17.6 million overflows an int.
        const int w = int((int64_t(PictureWidth) * start) / frames);
        painter->fillRect(QRect(left, top, w, PictureHeight), TrimShade);
        painter->setPen(red);
        painter->drawLine(left + w, top, left + w, top + PictureHeight - 1);
    }
    if (end < frames) {
        // An end at frame 750 of 1000 gives 91, so the last 31 pixels are shaded. An end equal to
        // the frame count means no trim and draws nothing.
        const int w = int((int64_t(PictureWidth) * end) / frames);
        painter->fillRect(QRect(left + w, top, PictureWidth - w, PictureHeight), TrimShade);
        painter->setPen(red);
        painter->drawLine(left + w, top, left + w, top + PictureHeight - 1);
    }
}

void VLSequenceItemDelegate::paintPresetLabel(QPainter* painter, const QRect& tile,
                                              const QByteArray& presetId, const Controller* controller)
{
    const int x1 = tile.left();
    const int y1 = tile.top();
    // A command on the task thread may delete the preset: its name and number are copied under
    // the model's lock and painted after it.
    bool found = false;
    QString name;
    int number = 0;
    if (!presetId.isEmpty()) {
        const ModelReadLock lock(controller);
        // An id whose preset no longer exists leaves found false and is shown like a clip without
        // a preset.
        if (const Preset* preset = PresetsManager::instance()->getPresetForId(presetId)) {
            found = true;
            name = preset->getName();
            number = preset->getNumber();
        }
    }
    if (!found) {
        QFont star(QStringLiteral("Arial"), 22);
        star.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
        painter->setFont(star);
        const QRect box(QPoint(x1 + 4, y1 + 58), QPoint(x1 + 21, y1 + 73));
        paintLabelBox(painter, box, box, Qt::AlignCenter, QString());
        // The asterisk's ink lies near the cap height, far above the baseline: centre its outline.
        QPainterPath mark;
        mark.addText(QPointF(0, 0), star, QStringLiteral("*"));
        const QPointF centre = QRectF(box).adjusted(1, 1, 0, 0).center();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The path was built around the origin, so moving by the difference of the two centres
        // puts the middle of its outline on the middle of the box.
        painter->translate(centre - mark.boundingRect().center());
        painter->fillPath(mark, Qt::white);
        painter->restore();
        return;
    }
    if (name.isEmpty()) {
        const QString text = QString::number(number);
        // Three characters or more widen the box from 18 to 30 pixels: 99 fits the narrow one, 100
        // takes the wide one.
        const QRect box(QPoint(x1 + 4, y1 + 58), QPoint(text.size() >= 3 ? x1 + 33 : x1 + 21, y1 + 73));
        paintLabelBox(painter, box, box, Qt::AlignCenter, text);
        return;
    }
    const QRect band(QPoint(x1 + 4, y1 + 57), QPoint(x1 + 119, y1 + 74));
    painter->fillRect(band, QColor(0, 0, 0, 150));
    painter->setPen(Qt::white);
    painter->drawText(band, Qt::AlignCenter, name);
}

QSize VLSequenceItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The size is the same for every index, which the strip relies on when it declares its item
    // sizes uniform.
    return QSize(TileWidth, TileHeight);
}

} // namespace Velora
