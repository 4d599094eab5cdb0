/*
 * Binds the form's two buttons to the dialog's accept and reject results and reports the chosen
 * row.
 */
#include "presets/ProxySelectorWidget.h"

#include "ui_ProxySelectorWidget.h"

namespace Velora {

ProxySelectorWidget::ProxySelectorWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__ProxySelectorWidget"), parent),
      m_ui(std::make_unique<Ui::ProxySelectorWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here because unique_ptr needs the form's complete type to delete it.
ProxySelectorWidget::~ProxySelectorWidget() = default;

int ProxySelectorWidget::mirrorIndex() const
{
    return m_ui->downloadLocComboBox->currentIndex();
}

} // namespace Velora
