/*
 * Wires a name field and two buttons into a dialog whose accept or reject result tells the caller
 * whether to use name().
 */
#include "presets/PresetGroupNameChooser.h"

#include "ui_PresetGroupNameChooser.h"

namespace Velora {

PresetGroupNameChooser::PresetGroupNameChooser(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::PresetGroupNameChooser>())
{
    m_ui->setupUi(this);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

PresetGroupNameChooser::~PresetGroupNameChooser() = default;

// The field belongs to the dialog, so the pointer is valid only while the dialog lives.
QLineEdit* PresetGroupNameChooser::nameEdit() const
{
    return m_ui->nameEdit;
}

QString PresetGroupNameChooser::name() const
{
    return m_ui->nameEdit->text();
}

} // namespace Velora
