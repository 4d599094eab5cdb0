#pragma once

#include <QDialog>

class QLabel;
class QVBoxLayout;
class QPushButton;

namespace Velora {

// The look shared by the camera chooser and the download dialogs: frameless, modal, a painted
// style-sheet background, the title label and the grey push buttons.
class ProfileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileDialog(const QString& objectName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

    // The dialog's "verticalLayout" with the title on top.
    QVBoxLayout* makeMainLayout(int spacing, const QString& title);
    QLabel* makeTitle(const QString& text);
    QLabel* makeMainLabel(const QString& text);
    QPushButton* makeButton(const QString& objectName, const QString& text);
    void setFixedDialogSize(int width, int height);
};

} // namespace Velora
