/*
 * Draws one row of a clip list from two sources: the texts stored in the model index and the
 * record MetadataManager keeps for the clip. Frame and name are drawn in both modes; the thumbnail
 * and the date, frame and size lines only in icon mode. sizeHint tells the view the row height,
 * and paint places its lines relying on it.
 */
#include "ui/VLShotItemDelegate.h"

#include "media/MetadataManager.h"
#include "records/AssetMetadata.h"
#include "records/ListItemRole.h"
#include "records/ListRowPainting.h"

#include <QPainter>
#include <QPen>

namespace Velora {

namespace {

QPen linePen(const QColor& color)
{
    return QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QFont rowFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"), pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

VLShotItemDelegate::VLShotItemDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

void VLShotItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QRect& rect = option.rect;
    const int x1 = rect.left();
    const int y1 = rect.top();
    const int x2 = rect.right();
    const int y2 = rect.bottom();
    QPen textPen = linePen(Qt::white);

    painter->save();
    paintRowFrame(painter, rect, index.row(), option.state & QStyle::State_Selected,
                  option.state & QStyle::State_HasFocus);

    MetadataManager* service = MetadataManager::instance();
    const QByteArray id = index.data(AssetIdRole).toByteArray();
    AssetMetadata* record = service->metadataForId(id);
    if (!record)
        record = service->getMetadata(index);
    // The lookup writes the record until it is marked filled; read nothing of it before.
    const bool filled = service->isFilled(record);
    // A record still being filled counts as readable, so a name turns red only once the lookup has
    // finished and found the file invalid.
    const bool readable = !filled || record->valid;

    const int offset = m_compact ? 5 : IconTextOffset;
    if (!m_compact) {
        const QImage thumbnail = service->thumbnail(id);
        drawFittedImage(painter, thumbnailRect(rect), thumbnail);
    } else if (!readable) {
        textPen = linePen(Qt::red);
    }

    painter->setPen(textPen);
    painter->setFont(rowFont(8, true));
    // Each line of text is centred vertically in a rectangle whose top alone is moved, so the text
    // moves by half the shift. In a 98-pixel row the name, with its top 25 higher, sits about 12
    // pixels above the middle; tops lowered by 23 and 45 put the frame and size lines about 11 and
    // 22 below it.
    const QRect nameRect = m_compact ? QRect(QPoint(x1 + 5, y1), QPoint(x2, y2))
                                     : QRect(QPoint(x1 + offset, y1 - 25), QPoint(x2, y2));
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());

    if (!m_compact) {
        painter->setFont(rowFont(7, false));
        QRect line = rect;
        line.setLeft(line.left() + IconTextOffset);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, index.data(ModifiedTextRole).toString());
        if (filled && record->valid) {
            // Converted to float before dividing, or 30000/1001 would give 29; six significant
            // digits then show it as 29.97.
            const float rate = float(record->fpsNumerator) / float(record->fpsDenominator);
            QRect framesLine = line;
            framesLine.setTop(framesLine.top() + 23);
            painter->drawText(framesLine, Qt::AlignLeft | Qt::AlignVCenter,
                              QString::number(record->frames) + QLatin1String(" frames - ") +
                                  QString::number(rate, 'g', 6) + QLatin1String(" FPS"));
            QRect sizeLine = line;
            sizeLine.setTop(sizeLine.top() + 45);
            const QSize shown = record->shownSize();
            painter->drawText(sizeLine, Qt::AlignLeft | Qt::AlignVCenter,
                              QString::number(shown.width()) + QLatin1String(" x ") +
                                  QString::number(shown.height()));
        }
    }
    painter->restore();
}

QRect VLShotItemDelegate::thumbnailRect(const QRect& row)
{
    // Both corners belong to the QRect, so this is 154 by 96 pixels, which leaves one pixel free
    // above and below in a 98-pixel row.
    return QRect(row.topLeft() + QPoint(1, 1), row.topLeft() + QPoint(154, 96));
}

QSize VLShotItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(RowWidth, m_compact ? CompactRowHeight : IconRowHeight);
}

} // namespace Velora
