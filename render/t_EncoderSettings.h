#pragma once

#include <cstdint>

namespace Velora {

// The H.264 encoder's part of the output settings, for the movie formats.
struct t_EncoderSettings
{
    // 77 (Main) before Windows 8.1, else 100 (High); no encoder setting reads it.
    int32_t profile = 100;
    // MF_MT_MPEG2_LEVEL of the H.264 output type.
    int32_t level = 51;
    // Four values of the original record that nothing reads.
    int32_t option3 = 1;
    int32_t option4 = 2;
    int64_t option5 = 24;
    int32_t option6 = 3;
    // Codec-API quality and quality-versus-speed.
    int32_t quality = 100;

    // The record for a movie format index (0 high quality, 1 medium, 2 preview).
    static t_EncoderSettings forFormat(int format);
};

} // namespace Velora
