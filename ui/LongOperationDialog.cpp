#include "ui/LongOperationDialog.h"

#include "ui_LongOperationDialog.h"

#include <QKeyEvent>

namespace Velora {

LongOperationDialog::LongOperationDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::LongOperationDialog>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
}

LongOperationDialog::~LongOperationDialog() = default;

void LongOperationDialog::keyPressEvent(QKeyEvent* event)
{
    // The operation cannot be cancelled, so Escape must not hide its notice.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace Velora
