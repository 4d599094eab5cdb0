#pragma once

namespace Velora {

// A render queue row's state as progress reports carry it: the frames written when 0 or more,
// else one of these.
enum class RenderStatus : int
{
    Queued = -1,
    ProcessingAudio = -2,
    Skipped = -3,
    Failed = -4,
    Finalizing = -41,
    Done = -42,
};

} // namespace Velora
