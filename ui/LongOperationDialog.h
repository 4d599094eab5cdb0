#pragma once

#include <QDialog>

#include <memory>

namespace Velora {

namespace Ui {
class LongOperationDialog;
}

// The frameless "OPERATION IN PROGRESS" box of long model operations; only its owner closes it.
class LongOperationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LongOperationDialog(QWidget* parent = nullptr);
    ~LongOperationDialog() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::LongOperationDialog> m_ui;
};

} // namespace Velora
