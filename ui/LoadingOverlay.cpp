/*
 * Dims the parent widget with a translucent fill and, if asked, shows a message and a Cancel
 * button in the middle. Cancelling only sets an atomic flag: nothing here stops the work or closes
 * the cover, so the worker has to poll isCancelled().
 */
#include "ui/LoadingOverlay.h"

#include "ui/StyledPainting.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Velora {

LoadingOverlay::LoadingOverlay(QWidget* parent, bool withControls) : QWidget(parent)
{
    // Qt then erases nothing before paintEvent, and the covered widget stays visible through the
    // fill.
    setAttribute(Qt::WA_NoSystemBackground);
    setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: 1px outset black; padding: 3px; font-size: 10pt;"
                       " background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #555555,"
                       " stop: 0.1 #595959, stop: 0.5 #7A7A7A, stop: 1 #999999); }"
                       "QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                       " stop: 0 #414141, stop: 1 #4D4D4D); }"));
    // Without controls the layout, button and label pointers stay null.
    if (!withControls)
        return;

    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(50, 0, 50, 0);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setFixedSize(150, 27);
    m_messageLabel = new QLabel(tr("Scanning..."), this);
    m_messageLabel->setStyleSheet(QStringLiteral("color: white; font-size: 15pt;"));
    // Equal spacing here and after the button keeps the pair vertically centred.
    m_layout->addSpacing(1000);
    m_layout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    m_layout->addSpacing(10);
    m_layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    m_layout->addSpacing(1000);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoadingOverlay::cancelPressed);
}

void LoadingOverlay::cancelPressed()
{
    m_cancelled = true;
}

void LoadingOverlay::paintEvent(QPaintEvent* event)
{
    {
        // Qt allows one active painter per widget, so the block ends this one before the styled
        // background is painted.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QWidget* covered = parentWidget();
        const QSize area = covered ? covered->size() : size();
        painter.fillRect(QRect(QPoint(0, 0), area), QColor(33, 33, 33, 150));
    }
    paintStyledBackground(this);
    QWidget::paintEvent(event);
}

} // namespace Velora
