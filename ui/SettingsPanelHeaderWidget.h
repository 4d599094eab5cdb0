#pragma once

#include <QWidget>

#include <memory>

namespace Velora {

namespace Ui {
class SettingsPanelHeaderWidget;
}

// The grading page's header bar: "SAVE AS PRESET" and the reset-all button.
class SettingsPanelHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPanelHeaderWidget(QWidget* parent = nullptr);
    ~SettingsPanelHeaderWidget() override;

signals:
    void saveCurrentSettings();
    void resetAllSettings();

private slots:
    void savePresetButtonTriggered();
    void resetAllButtonTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::SettingsPanelHeaderWidget> m_ui;
};

} // namespace Velora
