#pragma once

namespace Velora {

// How the grading pass fills the output frame with the source frame.
enum FitMethod : int
{
    FitWidth = 0,  // the width fills the output; the height is cropped or letterboxed
    FitHeight = 1, // the height fills the output; the width is cropped or pillarboxed
    Stretch = 2,   // both fill the output, whatever the aspect
};

} // namespace Velora
