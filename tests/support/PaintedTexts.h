#pragma once

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QStringList>

#include <memory>

namespace Velora::Test {

// A paint device that keeps the texts painted on it, in order, and draws nothing: what a
// delegate writes into a row, read as text rather than from pixels.
class PaintedTexts : public QPaintDevice
{
public:
    explicit PaintedTexts(QSize size);
    ~PaintedTexts() override;

    QStringList texts() const;
    // The pen each text was painted in, in the same order.
    QList<QColor> colours() const;
    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

} // namespace Velora::Test
