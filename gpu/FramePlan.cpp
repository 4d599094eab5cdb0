#include "gpu/FramePlan.h"

namespace Velora {

FramePlan FramePlan::choose(const Needs& needs)
{
    FramePlan plan;
    plan.m_output = needs.output;
    const bool window = needs.output == WindowOutput;
    // Pairs that straddle rows, or a range without a converter, have no packed variant.
    const bool packed = needs.fuse && needs.packedVariant && needs.width % 2 == 0 &&
                        (needs.colorRange == 1 || needs.colorRange == 2);
    // Graded at the source's size, each pixel must be read alone: linear filtering at a texel's
    // centre blends in a rounding's share of its neighbours, which a steep curve makes codes.
    // The blur reads the neighbours, the histogram draws the frame again.
    plan.m_rgbAlone = !window && needs.outputWidth == needs.width && needs.outputHeight == needs.height &&
                      !needs.blur && !needs.histogram;
    if (packed && plan.m_rgbAlone)
        plan.m_grade = GradeFused;
    else if (packed && window && !needs.blur)
        plan.m_grade = GradeSampledPacked;
    plan.m_convertsToRGB = plan.m_grade == GradeRGB;
    plan.m_convertsToYUY2 = needs.output == MovieOutput && plan.m_grade != GradeFused;
    // A window's blur may come with any change of the look: its RGB texture is always there.
    plan.m_rgbTexture = window || plan.m_grade != GradeFused;
    plan.m_outputTexture = plan.m_convertsToYUY2;
    return plan;
}

} // namespace Velora
