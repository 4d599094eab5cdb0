#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

namespace Velora {

// The red, green and blue histogram of the current graded frame. The preview's shader processor
// writes the counts into the arrays this widget owns; the widget only paints them.
class VLHistogramWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Bins = 512;

    explicit VLHistogramWidget(QWidget* parent = nullptr);

    // Three arrays of Bins counts: red, green, blue.
    uint32_t** binArrays() { return m_channels.data(); }

public slots:
    void needLevelsUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<std::array<uint32_t, Bins>, 3> m_counts{};
    std::array<uint32_t*, 3> m_channels{};
};

} // namespace Velora
