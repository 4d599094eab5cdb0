#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Velora {

namespace Ui {
class PresetGroupNameChooser;
}

// The small modal dialog that asks for a preset group's name. The text is handed back as typed:
// an empty name or one that another group has is the caller's to judge.
class PresetGroupNameChooser : public QDialog
{
    Q_OBJECT
public:
    explicit PresetGroupNameChooser(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~PresetGroupNameChooser() override;

    // The caller fills it in before the run when a name is being changed.
    QLineEdit* nameEdit() const;
    QString name() const;

private:
    std::unique_ptr<Ui::PresetGroupNameChooser> m_ui;
};

} // namespace Velora
