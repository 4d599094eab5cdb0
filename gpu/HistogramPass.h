#pragma once

#include "gpu/OffscreenTarget.h"

#include <QMutex>

#include <cstdint>
#include <functional>
#include <vector>

class QImage;

namespace Velora {

// The histogram of the graded frame: the grade drawn again into a 512 x 256 picture, with or
// without the levels, read back, and counted into the caller's three arrays of 512 bins (each
// count twice, scaled to the levels widget). Before levels every bin, the end bins too, counts
// the picture before levels: the clipping the levels add is no part of it. The picture doubles
// as the preset thumbnail.
class HistogramPass
{
public:
    static constexpr int Width = 512;
    static constexpr int Height = 256;
    static constexpr int Bins = 512;
    // How the drawing of the grade treats the levels, whatever bypass says.
    enum Levels
    {
        WithLevels,
        WithoutLevels
    };

    explicit HistogramPass(QOpenGLFunctions_4_0_Core* gl);

    // The picture's texture and framebuffer.
    bool initialize();
    // Three arrays of Bins counts (red, green, blue) owned by the caller, or null: no histogram.
    void setOutput(uint32_t** output) { m_output = output; }
    bool hasOutput() const { return m_output != nullptr; }
    void setBeforeLevels(bool beforeLevels) { m_beforeLevels = beforeLevels; }

    // Into the histogram's target, whose viewport it sets: drawGrade binds the grade with the
    // levels given, draws it and releases it; the drawing is read back.
    void draw(const std::function<void(Levels)>& drawGrade);
    // Rewrites the output arrays from the last read-back, under the histogram mutex.
    void compute();
    // A new RGBA 8888 picture of the last drawing (rows bottom first).
    QImage* image() const;

private:
    void readBack(std::vector<uint8_t>& into);

    QOpenGLFunctions_4_0_Core* m_gl;
    OffscreenTarget m_target;
    bool m_beforeLevels = false;
    std::vector<uint8_t> m_readBack;
    uint32_t** m_output = nullptr;
    uint32_t m_counts[3][Bins] = {};
    QMutex m_mutex;
};

} // namespace Velora
