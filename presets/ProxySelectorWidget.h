#pragma once

#include "presets/ProfileDialog.h"

class QComboBox;

namespace Velora {

// Explains the camera-profile download and lets the user pick the mirror region.
class ProxySelectorWidget : public ProfileDialog
{
    Q_OBJECT
public:
    explicit ProxySelectorWidget(QWidget* parent = nullptr);

    // 0 USA, 1 Europe, 2 Asia / Pacific, 3 Australia / NZ.
    int mirrorIndex() const;

private:
    QComboBox* m_locationBox;
};

} // namespace Velora
