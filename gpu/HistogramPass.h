#pragma once

#include "gpu/OffscreenTarget.h"

#include <QMutex>

#include <cstdint>
#include <functional>
#include <vector>

class QImage;

namespace Velora {

// The histogram of the graded frame: the grade drawn again into a 512 x 256 picture, read back,
// and counted into the caller's three arrays of 512 bins (each count twice, scaled to the levels
// widget). Measured before levels, the picture is drawn without them, and a second drawing with
// them fills the end bins alone: there the levels widget draws as bars what the levels clip to
// black and to white. The first picture doubles as the preset thumbnail.
class HistogramPass
{
public:
    static constexpr int Width = 512;
    static constexpr int Height = 256;
    static constexpr int Bins = 512;
    // How one drawing of the grade treats the levels: on or off whatever bypass says, or as the
    // grade does (off in bypass).
    enum Levels
    {
        WithLevels,
        WithoutLevels,
        GradedLevels
    };

    explicit HistogramPass(QOpenGLFunctions_4_0_Core* gl);

    // The picture's texture and framebuffer.
    bool initialize();
    // Three arrays of Bins counts (red, green, blue) owned by the caller, or null: no histogram.
    void setOutput(uint32_t** output) { m_output = output; }
    bool hasOutput() const { return m_output != nullptr; }
    void setBeforeLevels(bool beforeLevels) { m_beforeLevels = beforeLevels; }

    // Into the histogram's target, whose viewport it sets: drawGrade binds the grade with the
    // levels given, draws it and releases it; each drawing is read back.
    void draw(const std::function<void(Levels)>& drawGrade);
    // Rewrites the output arrays from the last read-backs, under the histogram mutex.
    void compute();
    // A new RGBA 8888 picture of the last frame's first drawing (rows bottom first).
    QImage* image() const;

private:
    void readBack(std::vector<uint8_t>& into);

    QOpenGLFunctions_4_0_Core* m_gl;
    OffscreenTarget m_target;
    bool m_beforeLevels = false;
    std::vector<uint8_t> m_picture;
    // The second drawing's, before levels only.
    std::vector<uint8_t> m_levelled;
    uint32_t** m_output = nullptr;
    uint32_t m_counts[3][Bins] = {};
    QMutex m_mutex;
};

} // namespace Velora
