/*
 * Gives a text browser fixed size hints: 250 by 100 preferred, 75 by 75 at least.
 */
#pragma once

#include <QTextBrowser>

// The error dialog's read-only rich-text view.
class ErrorLoggerTextView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ErrorLoggerTextView(QWidget* parent = nullptr);
    ~ErrorLoggerTextView() override;

    QSize sizeHint() const override { return QSize(250, 100); }
    QSize minimumSizeHint() const override { return QSize(75, 75); }
};
