#pragma once

#include <QWidget>

#include <array>

namespace Velora {

// The current frame's time as hh:mm:ss:ff (three frame digits from 100 frames a second on).
class ElapsedTimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ElapsedTimeWidget(QWidget* parent = nullptr);

    void setTime(uint frame, float framesPerSecond);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_noRate = true;
    // Room for any hour count a 64-bit time gives.
    std::array<char, 40> m_text{};
};

} // namespace Velora
