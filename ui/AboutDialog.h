#pragma once

#include <QDialog>

#include <memory>

namespace Velora {

namespace Ui {
class AboutDialog;
}

// The About box of the Help menu: logo, product name and the program's version.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

private:
    std::unique_ptr<Ui::AboutDialog> m_ui;
};

} // namespace Velora
