#pragma once

#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Velora {

// A translucent cover over another widget while something works behind it. With controls it
// shows "Scanning..." and a Cancel button whose flag a worker thread reads.
class LoadingOverlay : public QWidget
{
    Q_OBJECT
public:
    LoadingOverlay(QWidget* parent, bool withControls);

    // Read from the scanner's thread; never reset, a new scan takes a new overlay.
    bool isCancelled() const { return m_cancelled.load(); }

public slots:
    void cancelPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::atomic_bool m_cancelled{false};
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_messageLabel = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace Velora
