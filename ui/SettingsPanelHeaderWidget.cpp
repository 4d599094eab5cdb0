/*
 * Turns clicks on the two header buttons into the signals saveCurrentSettings and
 * resetAllSettings, leaving the actual work to whoever is connected. Painting goes through
 * paintStyledBackground so that a style sheet's background shows on this QWidget subclass.
 */
#include "ui/SettingsPanelHeaderWidget.h"

#include "records/WidgetImages.h"
#include "ui/StyledPainting.h"
#include "ui_SettingsPanelHeaderWidget.h"

namespace Velora {

SettingsPanelHeaderWidget::SettingsPanelHeaderWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsPanelHeaderWidget>())
{
    registerWidgetImages();
    // Creates the buttons, so it has to run before the connects that use their pointers.
    m_ui->setupUi(this);
    connect(m_ui->savePresetButton, &QPushButton::clicked, this,
            &SettingsPanelHeaderWidget::savePresetButtonTriggered);
    connect(m_ui->resetAllButton, &QPushButton::clicked, this,
            &SettingsPanelHeaderWidget::resetAllButtonTriggered);
}

SettingsPanelHeaderWidget::~SettingsPanelHeaderWidget() = default;

void SettingsPanelHeaderWidget::savePresetButtonTriggered()
{
    emit saveCurrentSettings();
}

void SettingsPanelHeaderWidget::resetAllButtonTriggered()
{
    emit resetAllSettings();
}

void SettingsPanelHeaderWidget::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}

} // namespace Velora
