/*
 * Fills the generated form of a modal, frameless box, registering the widget images before the
 * form is built and writing the version text last.
 */
#include "ui/AboutDialog.h"

#include "records/VeloraVersion.h"
#include "records/WidgetImages.h"
#include "ui_AboutDialog.h"

namespace Velora {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::AboutDialog>())
{
    registerWidgetImages();
    m_ui->setupUi(this);
    setModal(true);
    m_ui->versionPlaceHolder->setText(QLatin1String(VeloraVersion));
}

AboutDialog::~AboutDialog() = default;

} // namespace Velora
