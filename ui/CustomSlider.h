#pragma once

#include <QSlider>

namespace Velora {

// A slider that jumps straight to the clicked value instead of paging towards it.
class CustomSlider : public QSlider
{
    Q_OBJECT
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace Velora
