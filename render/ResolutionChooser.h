#pragma once

#include <QDialog>

#include <memory>
#include <utility>

namespace Ui {
class ResolutionChooserDialogBox;
}

namespace Velora {

// The modal dialog in which the user types a custom output size, from 1 to 9999 each way (a
// picture of no pixels is no output). Odd sizes suit an image sequence; the render page rounds
// them up for a movie.
class ResolutionChooser : public QDialog
{
    Q_OBJECT
public:
    ResolutionChooser();
    ~ResolutionChooser() override;

    // Width first; read only after an accepted run.
    std::pair<int32_t, int32_t> getResolution() const;
    void setResolution(int32_t width, int32_t height);

private:
    std::unique_ptr<::Ui::ResolutionChooserDialogBox> m_ui;
};

} // namespace Velora
