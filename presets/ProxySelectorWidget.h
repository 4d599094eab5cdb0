#pragma once

#include "presets/ProfileDialog.h"

#include <memory>

namespace Velora {

namespace Ui {
class ProxySelectorWidget;
}

// Explains the camera-profile download and lets the user pick the mirror region.
class ProxySelectorWidget : public ProfileDialog
{
    Q_OBJECT
public:
    explicit ProxySelectorWidget(QWidget* parent = nullptr);
    ~ProxySelectorWidget() override;

    // 0 USA, 1 Europe, 2 Asia / Pacific, 3 Australia / NZ.
    int mirrorIndex() const;

private:
    std::unique_ptr<Ui::ProxySelectorWidget> m_ui;
};

} // namespace Velora
