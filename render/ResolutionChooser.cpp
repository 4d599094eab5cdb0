/*
 * Shows a frameless modal dialog with a width and a height box. setResolution fills them, the two
 * buttons accept or reject, and getResolution reads whatever the boxes hold then.
 */
#include "render/ResolutionChooser.h"

#include "ui_ResolutionChooser.h"

namespace Velora {

ResolutionChooser::ResolutionChooser()
    : QDialog(nullptr, Qt::FramelessWindowHint), m_ui(std::make_unique<::Ui::ResolutionChooserDialogBox>())
{
    m_ui->setupUi(this);
    setModal(true);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
ResolutionChooser::~ResolutionChooser() = default;

std::pair<int32_t, int32_t> ResolutionChooser::getResolution() const
{
    return {m_ui->widthBox->value(), m_ui->heightBox->value()};
}

void ResolutionChooser::setResolution(int32_t width, int32_t height)
{
    m_ui->widthBox->setValue(width);
    m_ui->heightBox->setValue(height);
}

} // namespace Velora
