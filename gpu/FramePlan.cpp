#include "gpu/FramePlan.h"

namespace Velora {

FramePlan FramePlan::choose(const Needs& needs)
{
    FramePlan plan;
    plan.m_output = needs.output;
    const bool window = needs.output == WindowOutput;
    // The source's pixels one to one: at its size, or with an odd side one longer.
    const auto keeps = [](int output, int source) {
        return output == source || output == source + source % 2;
    };
    const bool oneToOne =
        !window && keeps(needs.outputWidth, needs.width) && keeps(needs.outputHeight, needs.height);
    plan.m_padsEdges = oneToOne && (needs.outputWidth != needs.width || needs.outputHeight != needs.height);
    // Pairs that straddle rows, or a range without a converter, have no packed variant; a movie's
    // odd width ends in a pair of its own, its second pixel the added column.
    const bool packed = needs.fuse && needs.packedVariant &&
                        (needs.width % 2 == 0 || (plan.m_padsEdges && needs.output == MovieOutput)) &&
                        (needs.colorRange == 1 || needs.colorRange == 2);
    // Graded at the source's size, each pixel must be read alone: linear filtering at a texel's
    // centre blends in a rounding's share of its neighbours, which a steep curve makes codes.
    // The blur reads the neighbours, the histogram draws the frame again.
    plan.m_rgbAlone = oneToOne && !needs.blur && !needs.histogram;
    plan.m_windowPacked = packed && window;
    if (packed && plan.m_rgbAlone)
        plan.m_grade = GradeFused;
    else if (window)
        plan.m_grade = plan.windowGrade(needs.blur);
    plan.m_convertsToRGB = plan.m_grade == GradeRGB;
    plan.m_convertsToYUY2 = needs.output == MovieOutput && plan.m_grade != GradeFused;
    // A window's blur may come with any change of the look: its RGB texture is always there.
    plan.m_rgbTexture = window || plan.m_grade != GradeFused;
    plan.m_outputTexture = plan.m_convertsToYUY2;
    return plan;
}

} // namespace Velora
