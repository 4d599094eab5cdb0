#pragma once

#include <QStringList>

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

    // True when the sequence was written or the export cancelled.
    bool run();
    // Removes the files this export wrote, and its folder when it made it and nothing else is
    // in it.
    void discard();

private:
    ExportClip& m_clip;
    std::unique_ptr<Frame>& m_currentFrame;
    bool m_folderCreated = false;
    QStringList m_writtenFiles;
};

} // namespace Velora
