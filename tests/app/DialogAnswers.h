#pragma once

#include "tests/support/WindowInput.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace Velora::Test {

// Clicks the message box's button with the mouse and keeps its title and text.
inline void answerMessageBox(QMessageBox::StandardButton button, QString* title = nullptr,
                             QString* text = nullptr)
{
    answerWhenShown<QMessageBox>([=](QMessageBox* box) {
        if (title)
            *title = box->windowTitle();
        if (text)
            *text = box->text();
        QAbstractButton* target = box->button(button);
        WindowMouse(target).click(target->rect().center());
    });
}

// Chooses the path in the next file dialog, or cancels it when the path is empty. The name is
// set, not typed: the completer's popup would race the accept.
inline void answerFileDialog(const QString& path, QString* title = nullptr)
{
    answerWhenShown<QFileDialog>([=](QFileDialog* dialog) {
        if (title)
            *title = dialog->windowTitle();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace Velora::Test
