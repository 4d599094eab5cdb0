/*
 * Stands in for a real paint device so that QPainter's text calls can be read back. QPainter asks
 * paintEngine() where to draw; the engine ignores pictures and shapes, and stores each text item
 * with the pen colour of that moment. The entries add up over all painting done on the same
 * object.
 */
#include "tests/support/PaintedTexts.h"

#include <QPainterPath>

namespace Velora::Test {

class PaintedTexts::Engine : public QPaintEngine
{
public:
    // Claims every feature, so QPainter need not emulate any by drawing in other ways.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        texts << item.text();
        // Added together with the text, so the same index in both lists means the same item.
        colours << painter()->pen().color();
    }

    QStringList texts;
    QList<QColor> colours;
};

PaintedTexts::PaintedTexts(QSize size) : m_size(size), m_engine(std::make_unique<Engine>()) {}

// Defined here, where Engine is complete, as unique_ptr needs for deleting it.
PaintedTexts::~PaintedTexts() = default;

QStringList PaintedTexts::texts() const
{
    return m_engine->texts;
}

QList<QColor> PaintedTexts::colours() const
{
    return m_engine->colours;
}

QPaintEngine* PaintedTexts::paintEngine() const
{
    return m_engine.get();
}

int PaintedTexts::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    // A fixed resolution keeps text layout independent of the screen: a 10 point font is 10 * 96 /
    // 72, about 13.3 pixels.
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    // Qt reads this one as fixed point, so the ratio of 1 is given times the scale.
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

} // namespace Velora::Test
