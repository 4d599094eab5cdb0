#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QRect>
#include <QString>

namespace Velora {

// Paints the rows of the render queue: check box, thumbnail, name, render status with its
// progress bar and, once a clip is done, the show-in-folder icon.
class VLRenderItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowWidth = 115;
    static constexpr int RowHeight = 74;

    // The status line of a row: its text and pen for a status and the row's frame count.
    struct StatusLine
    {
        QString text;
        QColor color;
    };

    VLRenderItemDelegate();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the check box and the show-in-folder icon of a row lie.
    QRect checkBoxRect(const QRect& row) const { return m_checkBoxRect.translated(row.topLeft()); }
    static QRect showInFolderRect(const QRect& row);
    // Where a row shows its thumbnail.
    static QRect thumbnailRect(const QRect& row);

    static StatusLine statusLine(int status, int frames);
    // The frames the row's bar shows as done.
    static int progressValue(int status, int frames);
    // The row's frame count, from its frame roles.
    static int frameCount(const QModelIndex& index);

private:
    QRect m_checkBoxRect{QPoint(13, 26), QPoint(34, 46)};
};

} // namespace Velora
