#pragma once

#include <QAbstractItemDelegate>
#include <QRect>

namespace Velora {

// Paints the rows of the media list and the shot list: in icon mode a thumbnail and four lines
// of text, in compact mode the name alone (red when the file could not be read).
class VLShotItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowWidth = 200;
    static constexpr int IconRowHeight = 98;
    static constexpr int CompactRowHeight = 18;
    // Where the text starts in icon mode, right of the thumbnail.
    static constexpr int IconTextOffset = 170;

    explicit VLShotItemDelegate(QObject* parent = nullptr);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact) { m_compact = compact; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where an icon-mode row shows its thumbnail.
    static QRect thumbnailRect(const QRect& row);

private:
    bool m_compact = false;
};

} // namespace Velora
