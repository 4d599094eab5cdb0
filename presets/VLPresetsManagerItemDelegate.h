#pragma once

#include <QByteArray>
#include <QImage>
#include <QPushButton>
#include <QRect>
#include <QStyledItemDelegate>

#include <memory>

namespace Velora {

// Paints a row of the preset manager: check box, thumbnail, name, film and colour values, the
// colour wheels, the delete image and a RENAME button; and gives the in-place name editor. An
// edited name is only reported: the row changes when the Controller reports the rename.
class VLPresetsManagerItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowWidth = 154;
    static constexpr int RowHeight = 98;
    static constexpr int NameMaxLength = 30;

    explicit VLPresetsManagerItemDelegate(QObject* parent = nullptr);
    ~VLPresetsManagerItemDelegate() override;

    // The hit areas of a row whose rectangle is row.
    QRect checkBoxRect(const QRect& row) const;
    QRect deleteImageRect(const QRect& row) const;
    QRect renameButtonRect(const QRect& row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The name shown for a row: its own, or "Preset #<number>" for a preset without one.
    static QString displayName(const QModelIndex& index);

Q_SIGNALS:
    void presetNameEdited(QByteArray presetId, QString name) const;

private:
    void paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;
    void paintTexts(QPainter* painter, const QRect& row, const QModelIndex& index) const;
    void paintWheels(QPainter* painter, const QRect& row, const QModelIndex& index) const;

    QRect m_checkBoxRect;
    QRect m_deleteImageRect;
    QImage m_deletePressed;
    QImage m_deleteReleased;
    // Never shown: its style sheet is what paints the rows' RENAME buttons.
    std::unique_ptr<QPushButton> m_renameButton;
};

} // namespace Velora
