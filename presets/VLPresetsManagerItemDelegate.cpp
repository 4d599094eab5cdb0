/*
 * Paints the preset manager's rows and supplies their name editor. Values are read from the
 * index's roles on every paint, and the pressed look of the two buttons comes from roles too, so
 * the delegate keeps no state per row. The rectangle helpers serve both the painting and callers'
 * hit tests, which keeps the two in step. Editing runs from createEditor through setEditorData to
 * setModelData, which emits a signal with the preset id and the text instead of writing to the
 * model.
 */
#include "presets/VLPresetsManagerItemDelegate.h"

#include "presets/PresetsManager.h"
#include "records/ListItemRole.h"
#include "records/ListRowPainting.h"
#include "records/WidgetImages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

namespace Velora {

namespace {

// The ":pressed" rule takes effect in a painted row when paint passes State_Sunken in the style
// option.
const QString ButtonStyle = QStringLiteral(
    "QPushButton { color: white; padding: 3px; border: 1px outset black;"
    " background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #999999, stop: 1 #555555); }"
    "QPushButton:pressed {"
    " background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4D4D4D, stop: 1 #414141); }");

QFont nameFont()
{
    QFont font(QStringLiteral("Lucida Grande"), 10);
    font.setWeight(57);
    return font;
}

QFont valueFont()
{
    QFont font(QStringLiteral("Lucida Grande"), 8);
    font.setWeight(50);
    return font;
}

// A text left-aligned and vertically centred in the rectangle from topLeft to the row's
// bottom-right corner.
void drawValue(QPainter* painter, QPoint topLeft, const QRect& row, const QString& text)
{
    painter->drawText(QRect(topLeft, row.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

VLPresetsManagerItemDelegate::VLPresetsManagerItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_checkBoxRect(13, 38, 22, 21)
{
    registerWidgetImages();
    m_deletePressed = QImage(QStringLiteral(":/images/reset_pressed"));
    m_deleteReleased = QImage(QStringLiteral(":/images/reset_released"));
    const QSize image = m_deleteReleased.size();
    // Kept relative to a row's top-left corner and centred in RowHeight: an image 20 pixels high
    // starts at (98 - 20) / 2 = 39. The released image sets the size of the hit area for both
    // looks.
    m_deleteImageRect = QRect(QPoint(image.width() / 2, (RowHeight - image.height()) / 2), image);
    m_renameButton = std::make_unique<QPushButton>();
    m_renameButton->setFixedSize(80, 27);
    m_renameButton->setStyleSheet(ButtonStyle);
}

VLPresetsManagerItemDelegate::~VLPresetsManagerItemDelegate() = default;

QRect VLPresetsManagerItemDelegate::checkBoxRect(const QRect& row) const
{
    // The stored rectangle is relative to the row, so a row starting at (0, 98) has its box at
    // (13, 136).
    return m_checkBoxRect.translated(row.topLeft());
}

QRect VLPresetsManagerItemDelegate::deleteImageRect(const QRect& row) const
{
    return m_deleteImageRect.translated(row.left() + 808, row.top());
}

QRect VLPresetsManagerItemDelegate::renameButtonRect(const QRect& row) const
{
    // The size comes from the hidden button, so changing its fixed size changes both the painted
    // button and the hit area.
    return QRect(QPoint(row.left() + 215, row.top() + 50), m_renameButton->size());
}

QString VLPresetsManagerItemDelegate::displayName(const QModelIndex& index)
{
    const QString name = index.data(PresetNameRole).toString();
    return name.isEmpty() ? QStringLiteral("Preset #%1").arg(index.data(PresetNumberRole).toInt()) : name;
}

void VLPresetsManagerItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const QRect& row = option.rect;
    painter->save();
    // Has to come first, since everything else in the row is painted on top of it.
    paintBackground(painter, option, index);

    QStyleOptionButton check;
    // Any non-zero check state counts as on, so a partially checked row would look checked.
    check.state = QStyle::State_Enabled |
                  (index.data(Qt::CheckStateRole).toBool() ? QStyle::State_On : QStyle::State_Off);
    check.rect = checkBoxRect(row);
    // A view may carry its own style; the application's is the fallback when the option names no
    // widget.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, option.widget);

    const QImage thumbnail =
        PresetsManager::instance()->getThumbnailForId(index.data(PresetIdRole).toByteArray());
    if (!thumbnail.isNull()) {
        // Centres a 96 pixel high picture. QRect's bottom is top + height - 1, so a 98 pixel row
        // at 0 gives (97 - 95) / 2 = 1, and the picture covers 1 to 96.
        const int top = row.top() + (row.bottom() - row.top() - 95) / 2;
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        drawFittedImage(painter, QRect(QPoint(48, top), QPoint(201, top + 95)), thumbnail);
    }

    paintTexts(painter, row, index);
    paintWheels(painter, row, index);

    const bool deletePressed = index.data(DeletePressedRole).toBool();
    painter->drawImage(deleteImageRect(row).topLeft(), deletePressed ? m_deletePressed : m_deleteReleased);

    QStyleOptionButton rename;
    // Copies the hidden button's rectangle and state along with its palette, so the row's own
    // rectangle and state must be set after this call.
    rename.initFrom(m_renameButton.get());
    rename.text = QStringLiteral("RENAME");
    rename.rect = renameButtonRect(row);
    rename.state = QStyle::State_Enabled | QStyle::State_On |
                   (index.data(RenamePressedRole).toBool() ? QStyle::State_Sunken : QStyle::State_Raised);
    m_renameButton->style()->drawControl(QStyle::CE_PushButton, &rename, painter, m_renameButton.get());
    painter->restore();
}

void VLPresetsManagerItemDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    paintRowFrame(painter, option.rect, index.row(), option.state & QStyle::State_Selected,
                  option.state & QStyle::State_MouseOver);
}

void VLPresetsManagerItemDelegate::paintTexts(QPainter* painter, const QRect& row,
                                              const QModelIndex& index) const
{
    const int x = row.left();
    const int y = row.top();
    // Set before the name is elided, because the painter's font metrics follow its current font.
    painter->setFont(nameFont());
    painter->setPen(Qt::white);
    // The text is centred between this top and the row's bottom, so moving the top by two pixels
    // moves the text by one. In a 98 pixel row the centre is (-45 + 97) / 2 = 26 below the row's
    // top.
    const QRect name(QPoint(x + 215, y - 45), QPoint(x + 215 + 143, row.bottom()));
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(displayName(index), Qt::ElideRight, name.width()));
    const QVariant stock = index.data(StockNameRole);
    // Still drawn in the name's font and white; the smaller grey style is set further down.
    if (stock.isValid())
        drawValue(painter, QPoint(x + 369, y - 60), row, stock.toString());

    struct Value
    {
        int role;
        QPoint at;
        QString format;
    };
    // Each point is the top of a rectangle that ends at the row's bottom, not the text's position:
    // tops 25 pixels apart, as for Color and Curve, put the lines about 12 apart.
    const Value values[] = {
        {StockAmountRole, {x + 369, y - 15}, QStringLiteral("Color: %1%")},
        {CurveAmountRole, {x + 369, y + 10}, QStringLiteral("Curve: %1%")},
        {GrainAmountRole, {x + 369, y + 35}, QStringLiteral("Grain: %1%")},
        {GrainScaleRole, {x + 369, y + 60}, QStringLiteral("Size: %1")},
        {SaturationRole, {x + 549, y + 70}, QStringLiteral("Saturation: %1")},
        {LevelsBlackRole, {x + 713, y - 40}, QStringLiteral("Black: %1%")},
        {LevelsMidRole, {x + 713, y}, QStringLiteral("Mid: %1%")},
        {LevelsWhiteRole, {x + 713, y + 40}, QStringLiteral("White: %1%")},
    };
    painter->setFont(valueFont());
    painter->setPen(Qt::lightGray);
    for (const Value& value : values) {
        const QVariant data = index.data(value.role);
        // A role without data leaves its place empty; the other values don't move up.
        if (!data.isValid())
            continue;
        // Saturation has two fixed decimals, so 1 reads "1.00"; the other values appear as the
        // model's own text.
        const QString text =
            value.role == SaturationRole ? QString::number(data.toDouble(), 'f', 2) : data.toString();
        drawValue(painter, value.at, row, value.format.arg(text));
    }
}

void VLPresetsManagerItemDelegate::paintWheels(QPainter* painter, const QRect& row,
                                               const QModelIndex& index) const
{
    struct Wheel
    {
        int radius;
        int theta;
        int percentage;
    };
    const Wheel wheels[] = {{LowWheelRadiusRole, LowWheelThetaRole, LiftRole},
                            {MidWheelRadiusRole, MidWheelThetaRole, GammaRole},
                            {HighWheelRadiusRole, HighWheelThetaRole, GainRole}};
    // The inner save keeps antialiasing and the pens and brushes used here away from the delete
    // image and button painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect slot = row.adjusted(499, 10, -315, -35);
    for (const Wheel& wheel : wheels) {
        const QVariant radius = index.data(wheel.radius);
        const QVariant theta = index.data(wheel.theta);
        const QVariant percentage = index.data(wheel.percentage);
        if (radius.isValid() && theta.isValid() && percentage.isValid()) {
            // Turns an angle in radians into a hue from 0 to 1, set back a quarter turn: theta 0
            // gives -0.25, which wraps to 0.75, and theta 1.5708 gives about 0.
            double hue = theta.toDouble() / 6.2831854820251465 - 0.25;
            if (hue < 0.0)
                hue += 1.0;
            // A theta beyond a full turn would give a hue Qt refuses.
            hue = std::fmod(hue, 1.0);
            painter->setPen(Qt::NoPen);
            // The radius acts as the saturation, clamped because fromHslF accepts only 0 to 1.
            // Lightness and opacity are fixed at one half.
            painter->setBrush(QColor::fromHslF(hue, qBound(0.0, radius.toDouble(), 1.0), 0.5, 0.5));
            painter->drawEllipse(slot);
            painter->setPen(Qt::lightGray);
            painter->drawText(QRect(QPoint(slot.left(), slot.top() + 70), slot.bottomRight()),
                              Qt::AlignCenter, QString::number(percentage.toInt()));
        }
        // Moves on even when a wheel was skipped, so each wheel keeps its own column.
        slot.translate(slot.width() + 10, 0);
    }
    painter->restore();
}

QSize VLPresetsManagerItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(RowWidth, RowHeight);
}

QWidget* VLPresetsManagerItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                    const QModelIndex&) const
{
    // The parent passed in by the view owns the editor.
    auto* editor = new QLineEdit(parent);
    editor->setStyleSheet(QStringLiteral("border: white; background-color: grey"));
    editor->setFont(nameFont());
    editor->setMaxLength(NameMaxLength);
    return editor;
}

void VLPresetsManagerItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Starts from the text the row shows, so an unnamed preset with number 7 opens as "Preset #7".
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(displayName(index));
}

void VLPresetsManagerItemDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                                const QModelIndex& index) const
{
    // The id goes with the text, so a receiver can find the preset without knowing its row.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        emit presetNameEdited(index.data(PresetIdRole).toByteArray(), line->text());
}

void VLPresetsManagerItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                        const QModelIndex&) const
{
    // Lies over the painted name: it starts 3 pixels further left, has the same 144 pixel width,
    // and its 30 pixels from 12 down surround the name's centre at 26.
    editor->setGeometry(option.rect.left() + 212, option.rect.top() + 12, 144, 30);
}

} // namespace Velora
