#include "presets/ProxySelectorWidget.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velora {

ProxySelectorWidget::ProxySelectorWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__ProxySelectorWidget"), parent)
{
    setWindowTitle(tr("Profile Downloader"));
    setFixedDialogSize(400, 243);
    QVBoxLayout* layout = makeMainLayout(14, tr("CAMERA PROFILE DOWNLOAD"));
    layout->addWidget(makeMainLabel(tr("\nA data pack for your camera is available.\nYou will need to download "
                                       "and install this\nbefore you can use the selected profile.\n")));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonsLayout"));
    QPushButton* download = makeButton(QStringLiteral("applyButton"), tr("Download"));
    QPushButton* cancel = makeButton(QStringLiteral("cancelButton"), tr("Cancel"));
    buttons->addStretch();
    buttons->addWidget(download);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(5);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    layout->addWidget(line);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    auto* label = new QLabel(tr("Download from:"), this);
    label->setObjectName(QStringLiteral("downloadLabel"));
    m_locationBox = new QComboBox(this);
    m_locationBox->setObjectName(QStringLiteral("downloadLocComboBox"));
    m_locationBox->setMinimumWidth(112);
    m_locationBox->addItems({tr("USA"), tr("Europe"), tr("Asia / Pacific"), tr("Australia / NZ")});
    m_locationBox->setCurrentIndex(0);
    row->addStretch();
    row->addWidget(label);
    row->addWidget(m_locationBox);
    row->addStretch();
    layout->addLayout(row);

    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int ProxySelectorWidget::mirrorIndex() const
{
    return m_locationBox->currentIndex();
}

} // namespace Velora
