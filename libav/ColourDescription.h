#pragma once

struct AVCodecParameters;
struct AVFrame;

namespace Velora {

// The colour matrix, primaries and transfer that a picture's YUV values are in, as FFmpeg's
// AVColorSpace, AVColorPrimaries and AVColorTransferCharacteristic values. Untagged pictures are
// read as the program reads them everywhere: BT.709 from 720 lines up, BT.601 (625-line) below;
// untagged primaries and transfer follow the matrix.
struct ColourDescription
{
    int matrix = 1;
    int primaries = 1;
    int transfer = 1;

    // From FFmpeg's tags (unspecified, reserved or RGB values count as untagged).
    static ColourDescription of(int matrix, int primaries, int transfer, int height);
    static ColourDescription of(const AVCodecParameters* parameters);
    static ColourDescription of(const AVFrame* frame);
    // The luma weights of red and blue (Kr, Kb; green's is the rest) of a YUV matrix, as the
    // scaler converts it; BT.709's for a value that is not a YUV matrix.
    static void lumaWeights(int matrix, double* red, double* blue);

    bool operator==(const ColourDescription& other) const
    {
        return matrix == other.matrix && primaries == other.primaries && transfer == other.transfer;
    }
};

} // namespace Velora
