#pragma once

#include "records/HistogramSliderData.h"

#include <QWidget>

class QLabel;

namespace Velora {

// The levels strip: three arrow handles for the black, mid and white points. It reports drags
// and never moves a handle on a press alone.
class VLHistogramSlider : public QWidget
{
    Q_OBJECT
public:
    explicit VLHistogramSlider(QWidget* parent = nullptr);

    void setValues(const HistogramSliderData& values);
    HistogramSliderData values() const { return HistogramSliderData{m_black, m_mid, m_white}; }
    // The handles' left edges, black, mid and white.
    int handleX(int handle) const;

signals:
    void sliderPressed();
    void valuesChanged(Velora::HistogramSliderData values);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Handle
    {
        QLabel* label = nullptr;
        bool dragging = false;
    };

    void placeHandles();
    bool hits(const Handle& handle, const QPoint& point) const;

    Handle m_blackHandle;
    Handle m_midHandle;
    Handle m_whiteHandle;
    float m_black = 0.0f;
    float m_mid = 0.5f;
    float m_white = 1.0f;
    float m_scale = 0.0f;
};

} // namespace Velora
