#pragma once

#include <QDialog>

namespace Velora {

// The look shared by the camera chooser and the download dialogs, whose forms lay out the rest:
// frameless, modal, a painted style-sheet background, the grey buttons and the combo boxes.
class ProfileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileDialog(const QString& objectName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Velora
