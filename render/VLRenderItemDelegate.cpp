/*
 * Paints one row of the render queue straight from the data roles of its model index. A single
 * integer carries the state of a row: either a RenderStatus value or, while a clip renders, the
 * number of frames written. paint() turns it into a text and pen through statusLine() and into a
 * bar length through progressValue(), both measured against frameCount(). VLRenderList tests mouse
 * presses against the same check box and folder icon rectangles that are painted here, so a change
 * to them moves drawing and clicking together.
 */
#include "render/VLRenderItemDelegate.h"

#include "media/MetadataManager.h"
#include "records/ListItemRole.h"
#include "records/ListRowPainting.h"
#include "records/SequenceItem.h"
#include "render/RenderStatus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace Velora {

namespace {

const char* const Context = "Velora::VLRenderItemDelegate";

const QColor Red(Qt::red);
// Red on the selection's blue reads at about 2:1; this light red at about 5:1.
const QColor RedOnSelection(255, 170, 170);
const QColor Green(Qt::green);
const QColor LightGrey(Qt::lightGray);
// A done row whose source was damaged: finished, with something to say.
const QColor Amber(240, 176, 48);

QString translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

QFont rowFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Lucida Grande"), pointSize);
    font.setBold(bold);
    return font;
}

bool hasStatus(const QModelIndex& index)
{
    return index.data(RenderStatusRole).isValid();
}

} // namespace

VLRenderItemDelegate::VLRenderItemDelegate() : QAbstractItemDelegate(nullptr) {}

// The icon's square of 22 pixels ends 9 pixels short of the row's right edge: in a row at 0 that
// is 300 wide it covers x 269 to 290.
QRect VLRenderItemDelegate::showInFolderRect(const QRect& row)
{
    return QRect(row.left() + row.width() - 31, row.center().y() - 11, 22, 22);
}

// In a row of 74 pixels the picture of 72 starts 1 pixel below the top. It spans 48 to 162 from
// the left edge, clear of the texts that begin at 176.
QRect VLRenderItemDelegate::thumbnailRect(const QRect& row)
{
    return QRect(row.left() + 48, row.top() + (row.height() - 72) / 2, 115, 72);
}

// A role not yet set reads as 0, as the count does until the clip's metadata is known.
int VLRenderItemDelegate::frameCount(const QModelIndex& index)
{
    return SequenceItem::frameCount(index.data(FrameCountRole).toInt(),
                                    index.data(StartingPointRole).toUInt(),
                                    index.data(EndingPointRole).toUInt());
}

VLRenderItemDelegate::StatusLine VLRenderItemDelegate::statusLine(int status, int frames)
{
    // A value that matches no case leaves the switch and is taken as a count of frames written.
    switch (RenderStatus(status)) {
    case RenderStatus::Failed:
        // Spelt so: translations look it up by this text.
        return {translated("An error occured. File not rendered"), Red};
    case RenderStatus::Skipped:
        return {translated("File already exists. Not rendering"), Red};
    case RenderStatus::ProcessingAudio:
        return {translated("Processing Audio and Timecode..."), LightGrey};
    case RenderStatus::Finalizing:
        return {translated("Finalizing movie..."), LightGrey};
    case RenderStatus::Queued:
        return {translated("Queued %1 frames").arg(frames), LightGrey};
    case RenderStatus::Done:
        return {translated("%1 of %2 frames completed").arg(frames).arg(frames), Green};
    }
    // A run may report more frames than were counted: 130 of 120 is shown as 120 of 120.
    return {translated("%1 of %2 frames completed").arg(std::min(status, frames)).arg(frames), LightGrey};
}

// Negative values give an empty bar. The result may still exceed frames, so paint() caps it.
int VLRenderItemDelegate::progressValue(int status, int frames)
{
    if (status == int(RenderStatus::Finalizing) || status == int(RenderStatus::Done))
        return frames;
    return std::max(status, 0);
}

void VLRenderItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const QRect& rect = option.rect;
    const int x1 = rect.left();
    const int y1 = rect.top();
    const int x2 = rect.right();
    const int y2 = rect.bottom();
    const int status = hasStatus(index) ? index.data(RenderStatusRole).toInt() : 0;
    const int frames = frameCount(index);
    // Pen and font change several times below; without the matching restore() they would carry
    // over into whatever is painted next.
    painter->save();
    paintRowFrame(painter, rect, index.row(), option.state & QStyle::State_Selected,
                  option.state & QStyle::State_MouseOver);

    QStyleOptionButton checkBox;
    checkBox.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    checkBox.rect = checkBoxRect(rect);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &checkBox, painter, option.widget);

    const QImage thumbnail = MetadataManager::instance()->thumbnail(index.data(AssetIdRole).toByteArray());
    drawFittedImage(painter, thumbnailRect(rect), thumbnail);

    const bool selected = option.state & QStyle::State_Selected;
    // Compares with Red exactly, so green and grey pass unchanged even on a selected row.
    const auto legible = [selected](const QColor& colour) {
        return selected && colour == Red ? RedOnSelection : colour;
    };
    QColor namePen(Qt::white);
    if (status == int(RenderStatus::Failed) || status == int(RenderStatus::Skipped))
        namePen = legible(Red);
    else if (status == int(RenderStatus::Done))
        namePen = Green;
    // Needed before the name is drawn: on a done row the room for the name depends on how wide
    // this text is.
    const StatusLine line = statusLine(status, frames);
    painter->setPen(namePen);
    painter->setFont(rowFont(8, true));
    QString name = index.data(Qt::DisplayRole).toString();
    // Starting 20 pixels above the row and centring puts the text about 10 pixels above the row's
    // middle, which leaves the space below it for the bar.
    QRect nameRect(QPoint(x1 + 176, y1 - 20), QPoint(x2, y2));
    if (status == int(RenderStatus::Done)) {
        // The file the run wrote, which another clip of the same name made base_2.
        const QString written = QFileInfo(index.data(OutputFileRole).toString()).fileName();
        if (!written.isEmpty())
            name += QStringLiteral("  \u2192  ") + written;
        // Clear of the status text at the right.
        nameRect.setRight(x2 - 40 - QFontMetrics(rowFont(7, false)).horizontalAdvance(line.text) - 12);
    }
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideMiddle, nameRect.width()));

    painter->setFont(rowFont(7, false));
    painter->setPen(legible(line.color));
    QRect lineRect(QPoint(x1, y1 - 20), QPoint(x2 - 20, y2));
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    // A queued row has no bar, so its text stands under the name at the left, not across from it.
    if (status == int(RenderStatus::Queued)) {
        lineRect = QRect(QPoint(x1 + 176, y1 + 20), QPoint(x2, y2));
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (status == int(RenderStatus::Done)) {
        // The folder icon begins about 30 pixels from the right edge, so the text stops short of
        // it.
        lineRect.setRight(x2 - 40);
    }
    painter->drawText(lineRect, alignment, line.text);

    // A failed row has no bar: its place takes the reason, whole in the tool tip.
    const QString reason = index.data(Qt::ToolTipRole).toString().simplified();
    // simplified() has turned line breaks into single spaces, so a reason of several lines can be
    // elided as one.
    if (status == int(RenderStatus::Failed) && !reason.isEmpty()) {
        const QRect reasonRect(QPoint(x1 + 176, y1 + 36), QPoint(x2 - 20, y2 - 16));
        painter->drawText(reasonRect, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(reason, Qt::ElideRight, reasonRect.width()));
    }

    // A done row's notice (damage concealed) goes under its bar, whole in the tool tip.
    const QString notice = index.data(NoticeRole).toString().simplified();
    if (status == int(RenderStatus::Done) && !notice.isEmpty()) {
        // The bar ends at y2 - 20, so the notice starts on the very next pixel line.
        const QRect noticeRect(QPoint(x1 + 176, y2 - 19), QPoint(x2 - 40, y2 - 1));
        painter->setPen(Amber);
        painter->drawText(noticeRect, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(notice, Qt::ElideRight, noticeRect.width()));
    }

    const bool hasBar = status != int(RenderStatus::Failed) && status != int(RenderStatus::Skipped) &&
                        status != int(RenderStatus::Queued);
    if (hasBar) {
        const QRect bar(QPoint(x1 + 176, y1 + 40),
                        QPoint(status == int(RenderStatus::Done) ? x2 - 40 : x2 - 20, y2 - 20));
        painter->setPen(Qt::NoPen);
        painter->fillRect(bar, QColor(71, 71, 71));
        // A count of 0 leaves the bar grey and avoids a division by zero.
        if (frames > 0) {
            // With 30 of 120 frames a bar 400 wide is filled for 100. The cap on value keeps the
            // fill inside the bar.
            const int value = std::min(progressValue(status, frames), frames);
            const int width = int(float(bar.width()) * float(value) / float(frames));
            painter->fillRect(QRect(bar.left(), bar.top(), width, bar.height()), QColor(23, 127, 18));
        }
    }

    if (status == int(RenderStatus::Done)) {
        painter->drawImage(showInFolderRect(rect).topLeft(),
                           QImage(QStringLiteral(":/images/show_in_folder")));
    }
    painter->restore();
}

QSize VLRenderItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(RowWidth, RowHeight);
}

} // namespace Velora
