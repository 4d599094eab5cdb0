#pragma once

#include "presets/ProfileDialog.h"

#include <memory>

namespace Velora {

namespace Ui {
class DownloadFinishedWidget;
}

// The notice shown once a downloaded camera profile is installed.
class DownloadFinishedWidget : public ProfileDialog
{
    Q_OBJECT
public:
    explicit DownloadFinishedWidget(QWidget* parent = nullptr);
    ~DownloadFinishedWidget() override;

private:
    std::unique_ptr<Ui::DownloadFinishedWidget> m_ui;
};

} // namespace Velora
