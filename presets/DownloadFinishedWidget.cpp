/*
 * Builds the notice from its Ui form and lets the apply button accept the dialog; the destructor
 * sits here because unique_ptr needs the complete Ui class.
 */
#include "presets/DownloadFinishedWidget.h"

#include "ui_DownloadFinishedWidget.h"

namespace Velora {

DownloadFinishedWidget::DownloadFinishedWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__DownloadFinishedWidget"), parent),
      m_ui(std::make_unique<Ui::DownloadFinishedWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &QDialog::accept);
}

DownloadFinishedWidget::~DownloadFinishedWidget() = default;

} // namespace Velora
