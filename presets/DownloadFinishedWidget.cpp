#include "presets/DownloadFinishedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velora {

DownloadFinishedWidget::DownloadFinishedWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__DownloadFinishedWidget"), parent)
{
    setWindowTitle(tr("Download Finished"));
    setFixedDialogSize(400, 161);
    QVBoxLayout* layout = makeMainLayout(14, tr("CAMERA PROFILE DOWNLOAD"));
    layout->addWidget(makeMainLabel(
        tr("\nYour download completed successfully.\nYour new camera profile is now available.\n")));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonsLayout"));
    QPushButton* proceed = makeButton(QStringLiteral("applyButton"), tr("Continue"));
    buttons->addStretch();
    buttons->addWidget(proceed);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace Velora
