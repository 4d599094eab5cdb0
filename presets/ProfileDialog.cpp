#include "presets/ProfileDialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

namespace Velora {

namespace {

QString styleSheetFor(const QString& objectName)
{
    return QStringLiteral(
               "QDialog#%1 { border: 1px solid black; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
               "stop:0 rgb(75, 75, 75), stop:1 rgb(63, 63, 63)); }"
               "QPushButton { color: white; padding: 3px; border: 1px outset black; background: "
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #999999, stop:0.33 #7A7A7A, stop:0.66 #595959, "
               "stop:1 #555555); }"
               "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4D4D4D, "
               "stop:1 #414141); }"
               "QLabel { background: #333333; border-radius: 1px; }"
               "QComboBox { font: 9pt \"Arial Rounded MT Bold\"; color: white; padding-left: 10px; "
               "padding-top: 2px; margin-left: 20px; margin-right: 20px; height: 24px; border: 1px solid "
               "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(75, 75, 75), stop:1 rgb(70, 70, 70)); "
               "border-image: url(:/images/checkbox_off) 0 2 0 2 stretch stretch; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 15px; }"
               "QComboBox::down-arrow { image: url(:/images/drop_arrow); width: 21px; height: 19px; left: -3px; }"
               "QComboBox QAbstractItemView { border-radius: 5px; }"
               "QCheckBox::indicator:unchecked { image: url(:/images/checkbox_off); }"
               "QCheckBox::indicator:checked { image: url(:/images/checkbox_on); }")
        .arg(objectName);
}

} // namespace

ProfileDialog::ProfileDialog(const QString& objectName, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName(objectName);
    setModal(true);
    setStyleSheet(styleSheetFor(objectName));
}

void ProfileDialog::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

QVBoxLayout* ProfileDialog::makeMainLayout(int spacing, const QString& title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(spacing);
    layout->addWidget(makeTitle(title));
    return layout;
}

QLabel* ProfileDialog::makeTitle(const QString& text)
{
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("widgetTitle"));
    title->setFixedHeight(30);
    title->setMargin(0);
    title->setStyleSheet(QStringLiteral("padding: 2px 8px 2px 8px;"));
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"font-size:12pt; font-weight:600; color:#ffffff;\">%1</span>")
                       .arg(text));
    return title;
}

QLabel* ProfileDialog::makeMainLabel(const QString& text)
{
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("mainLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("Arial Rounded MT Bold"), 9));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setText(text);
    return label;
}

QPushButton* ProfileDialog::makeButton(const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setMinimumSize(87, 27);
    QFont font = button->font();
    font.setPointSize(10);
    button->setFont(font);
    return button;
}

void ProfileDialog::setFixedDialogSize(int width, int height)
{
    setFixedSize(width, height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace Velora
