/*
 * Sets up a read-only rich-text browser that hands external links to the desktop.
 */
#include "startup/ErrorLoggerTextView.h"

ErrorLoggerTextView::ErrorLoggerTextView(QWidget* parent) : QTextBrowser(parent)
{
    setAcceptRichText(true);
    setReadOnly(true);
    setOpenExternalLinks(true);
}

ErrorLoggerTextView::~ErrorLoggerTextView() = default;
