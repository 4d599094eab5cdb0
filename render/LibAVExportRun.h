#pragma once

#include "libav/AVHandle.h"
#include "libav/Deinterlacer.h"
#include "libav/PictureConverter.h"
#include "platform/WinTypes.h"
#include "render/ExportRange.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVStream;

namespace Velora {

class ExportClip;
class SequenceItem;

// One run of the FFmpeg-decoded movie loop: the clip's file opened again, its decoders,
// converters and buffers, and where the loop stands; all released when it ends.
class LibAVExportRun
{
public:
    explicit LibAVExportRun(const SequenceItem& item);
    LibAVExportRun(const LibAVExportRun&) = delete;
    LibAVExportRun& operator=(const LibAVExportRun&) = delete;

    // Opens the file, its first video stream's decoder and, when the movie has a sound stream,
    // its first audio stream's decoder and the resampler to 16-bit stereo; false, with the
    // reason, when one cannot be had.
    bool open(ExportClip& clip);

    const ExportRange range;
    // What is subtracted from stream times so that the picture starts at 0 (100-ns units).
    double origin = 0.0;
    // The movie's stream indices, -1 when the movie has no such stream.
    DWORD videoIndex = DWORD(-1);
    DWORD audioIndex = DWORD(-1);
    // Freed after the decoders, which were opened from its streams.
    FormatHandle format;
    int videoStream = -1;
    int audioStream = -1;
    AVStream* videoSource = nullptr;
    AVStream* audioSource = nullptr;
    DecoderHandle videoCodec;
    DecoderHandle audioCodec;
    PacketHandle packet;
    FrameHandle picture;
    // The decoder's pictures on their way to the grade, made progressive for an interlaced clip.
    std::unique_ptr<Deinterlacer> deinterlacer;
    FrameHandle audioFrame;
    PictureConverter scaler;
    ResamplerHandle resampler;
    std::vector<uint8_t> yuyv;
    // Its rows: whole pairs, so that an odd width's last pixel starts a pair of its own.
    int yuyvRowLength = 0;
    std::vector<uint8_t> audio;
    // The result of the last write or end of segment.
    HRESULT last = S_OK;
    bool aborted = false;
    // Packets the decoders could not decode whole, concealed and gone on from.
    int damagedPictures = 0;
    int damagedSounds = 0;
};

} // namespace Velora
