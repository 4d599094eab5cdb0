#pragma once

#include "render/PendingOutput.h"

#include <memory>

namespace Velora {

class ExportClip;
class Frame;

// The export of a clip as a TIFF image sequence: every frame from the starting point graded at
// the output size and written as an 8-bit RGBA file in a folder named after the source.
class ImageSequenceExport
{
public:
    // currentFrame: the renderer's frame being exported, which its upload reads.
    ImageSequenceExport(ExportClip& clip, std::unique_ptr<Frame>& currentFrame);

    // True when the sequence was written or the export cancelled. The pictures go into a
    // folder of ours that takes the sequence's name once they are all there; a cancelled
    // sequence keeps the pictures written, unless an earlier export's folder has its name.
    bool run();
    // Removes what this export wrote: the folder of ours and the pictures in it.
    void discard();

private:
    // Gives the pictures the sequence's name; false, with the reason, when they cannot take it.
    bool publish(bool complete);

    ExportClip& m_clip;
    std::unique_ptr<Frame>& m_currentFrame;
    PendingOutput m_output;
};

} // namespace Velora
