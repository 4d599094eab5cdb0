#pragma once

namespace Velora {

// A render queue row's state as progress reports carry it: the frames written when 0 or more,
// else one of these. The numbers stay as they are: the progress signal and the queue's rows
// carry them as plain ints, and receivers compare against them.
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
