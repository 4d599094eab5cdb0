/*
 * Gives a dialog its frameless, modal look from one style sheet and paints the sheet's background
 * itself. The object name ties the two together: it is set on the dialog and also written into the
 * sheet's selector.
 */
#include "presets/ProfileDialog.h"

#include <QPainter>
#include <QStyleOption>

namespace Velora {

namespace {

// %1 becomes the object name, so the border and gradient apply to that dialog alone, while the
// rules without a name reach the buttons, labels and boxes inside it.
QString styleSheetFor(const QString& objectName)
{
    return QStringLiteral(
               "QDialog#%1 { border: 1px solid black; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 rgb(75, 75, 75), stop:1 rgb(63, 63, 63)); }"
               "QPushButton { color: white; padding: 3px; border: 1px outset black; background: "
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #999999, stop:0.33 #7A7A7A, stop:0.66 "
               "#595959, "
               "stop:1 #555555); }"
               "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4D4D4D, "
               "stop:1 #414141); }"
               "QLabel { background: #333333; border-radius: 1px; }"
               "QComboBox { font: 9pt \"Arial Rounded MT Bold\"; color: white; padding-left: 10px; "
               "padding-top: 2px; margin-left: 20px; margin-right: 20px; height: 24px; border: 1px solid "
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(75, 75, 75), stop:1 rgb(70, 70, 70)); "
               "border-image: url(:/images/checkbox_off) 0 2 0 2 stretch stretch; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: "
               "15px; }"
               "QComboBox::down-arrow { image: url(:/images/drop_arrow); width: 21px; height: 19px; left: "
               "-3px; }"
               "QComboBox QAbstractItemView { border-radius: 5px; }"
               "QCheckBox::indicator:unchecked { image: url(:/images/checkbox_off); }"
               "QCheckBox::indicator:checked { image: url(:/images/checkbox_on); }")
        .arg(objectName);
}

} // namespace

ProfileDialog::ProfileDialog(const QString& objectName, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
    // Must equal the name given to styleSheetFor; with another name the QDialog rule would match
    // nothing and the frame would be lost.
    setObjectName(objectName);
    setModal(true);
    setStyleSheet(styleSheetFor(objectName));
}

void ProfileDialog::paintEvent(QPaintEvent*)
{
    // PE_Widget makes the style draw the sheet's background and border, using the rectangle and
    // state that initFrom copies from this widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace Velora
