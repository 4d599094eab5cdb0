#pragma once

#include "records/ColorWheelData.h"

#include <QImage>
#include <QWidget>

namespace Velora {

// One colour-wheel value set by dragging a knob over a painted disc. It maps knob pixels to the
// value and back, reports the gestures, and knows nothing of the model.
class VLColorWheel : public QWidget
{
    Q_OBJECT
public:
    explicit VLColorWheel(QWidget* parent = nullptr);

    void setData(const ColorWheelData& data);
    ColorWheelData data() const { return m_value; }
    QPoint knobPosition() const { return QPoint(m_knobX, m_knobY); }
    bool isResetPressed() const { return m_resetPressed; }

signals:
    void knobHasMoved(Velora::ColorWheelData data);
    void knobWasPressed();
    void resetValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void resetKnob();

    int m_knobX = 0;
    int m_knobY = 0;
    bool m_dragging = false;
    bool m_resetPressed = false;
    QImage m_knobImage;
    QImage m_resetReleasedImage;
    QImage m_resetPressedImage;
    QImage m_backgroundImage;
    ColorWheelData m_value;
};

} // namespace Velora
