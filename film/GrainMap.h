#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Velora {

class GrainCurve;
class RawImage;

// A grain plate cut and scaled to one output size, with a wrap-around margin so that the
// grading shader can tile it without seams, and its grain as normalised RGB floats around 0.5.
class GrainMap
{
public:
    // The plate scaled to the map's size: 4 bytes a pixel, the first three red, green, blue.
    struct ScaledPlate
    {
        std::unique_ptr<uint8_t[]> data;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t bytesPerPixel = 4;
        uint32_t bitsPerPixel = 32;
        uint32_t bitsPerChannel = 8;
        uint32_t channels = 3;
    };

    // Scales the plate to width and the height the plate's aspect gives.
    GrainMap(RawImage* plate, uint32_t width);
    GrainMap(const GrainMap&) = delete;
    GrainMap& operator=(const GrainMap&) = delete;

    // Allocates the float map; true when it succeeded.
    bool allocate();
    // Turns the scaled plate into the float map; nothing happens for the factor already used.
    void normalize(double factor);

    bool isScaled() const { return m_scaledPlate.data != nullptr; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    float normalizationFactor() const { return m_normalizationFactor; }
    RawImage* plate() const { return m_plate; }
    const ScaledPlate& scaledPlate() const { return m_scaledPlate; }
    // width x height red, green, blue floats, row after row; null until allocated.
    const float* data() const { return m_grainMap.get(); }
    GrainCurve* curve() const { return m_curve.load(); }
    void setCurve(GrainCurve* curve) { m_curve.store(curve); }

    // The pixels of the plate that set the normalisation range.
    static constexpr uint32_t NormalizationSamples = 250;
    // The wrap-around margin on every side of the plate before scaling.
    static constexpr int Margin = 10;
    // Larger maps are refused (no texture could hold them).
    static constexpr uint32_t MaxSize = 16384;

private:
    bool scalePlate(const RawImage& plate, uint32_t width, uint32_t height);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    float m_normalizationFactor = -1.0f;
    RawImage* m_plate;
    ScaledPlate m_scaledPlate;
    std::unique_ptr<float[]> m_grainMap;
    std::atomic<GrainCurve*> m_curve{nullptr};
};

} // namespace Velora
