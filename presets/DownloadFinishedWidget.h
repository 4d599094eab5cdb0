#pragma once

#include "presets/ProfileDialog.h"

namespace Velora {

// The notice shown once a downloaded camera profile is installed.
class DownloadFinishedWidget : public ProfileDialog
{
    Q_OBJECT
public:
    explicit DownloadFinishedWidget(QWidget* parent = nullptr);
};

} // namespace Velora
