#pragma once

#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <memory>

namespace Velora {

// An FFmpeg object owned by a std::unique_ptr and freed by the function that frees it (which
// takes the object's address, as FFmpeg's free functions do).
template <typename T, void (*Free)(T**)> struct AVFreeing
{
    void operator()(T* object) const { Free(&object); }
};

template <typename T, void (*Free)(T**)> using AVHandle = std::unique_ptr<T, AVFreeing<T, Free>>;

inline void freeAVBytes(uint8_t** bytes)
{
    av_freep(bytes);
}

using FormatHandle = AVHandle<AVFormatContext, &LocalMediaInput::close>;
using DecoderHandle = AVHandle<AVCodecContext, &StreamDecoder::close>;
using EncoderHandle = AVHandle<AVCodecContext, &avcodec_free_context>;
using FrameHandle = AVHandle<AVFrame, &av_frame_free>;
using PacketHandle = AVHandle<AVPacket, &av_packet_free>;
using BytesHandle = AVHandle<uint8_t, &freeAVBytes>;
using ResamplerHandle = AVHandle<SwrContext, &swr_free>;

} // namespace Velora
