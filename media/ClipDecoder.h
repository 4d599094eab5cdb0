#pragma once

#include "media/FrameTiming.h"

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFormatContext;

namespace Velora {

class AssetMetadata;
struct AudioPacket;
class Frame;
struct IMFSourceReader;

// One decoding API's reading of a clip, for WinSourceReader: opening the file, filling its
// record, its pictures and sound in order, and seeking by time. The seek to a frame, the frame a
// precise seek decoded on to, and the picture's length asked once are the same for every API.
// Times are in 100-ns units from the clip's first shown picture.
class ClipDecoder
{
public:
    enum class ReadEnd
    {
        None,
        EndOfStream,
        Failure,
    };

    virtual ~ClipDecoder();
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    // Opens the record's file and its streams.
    virtual bool open() = 0;
    // Fills the record from the file; a decoder in thumbnail mode also makes the thumbnail.
    virtual bool fill(std::unique_ptr<Frame>* thumbnail) = 0;
    // The next picture; null with end set at the end of the stream or on a failure.
    virtual std::unique_ptr<Frame> readFrame(ReadEnd* end) = 0;
    // The next block of sound up to the ending point; null at the end or on an error.
    virtual std::unique_ptr<AudioPacket> readSound(unsigned int endingPoint) = 0;
    // Positions every stream at the time: the next picture read is the key frame at or before
    // it. False when the API could not seek.
    virtual bool seek(int64_t time) = 0;
    // Once an item is opened at its start: what opening it read is dropped.
    virtual void rewind() {}
    // For a caller that decodes the file itself: frees the decoders, keeps the stream
    // information.
    virtual void releaseDecoders() {}
    virtual bool holdsVideoDecoder() const = 0;
    // Whether the ending point cuts the pictures (the APIs count a whole clip differently).
    virtual bool endingPointApplies(unsigned int endingPoint) const = 0;
    // What is logged at the end of the pictures.
    virtual const char* endOfStreamMessage() const = 0;
    // The frames by which the record's frame count may be over what the picture holds.
    virtual uint32_t frameCountError() const = 0;
    // The API's objects, for the export that reads them itself; null for the other API.
    virtual IMFSourceReader* mediaFoundationReader() const { return nullptr; }
    virtual AVFormatContext* videoFormatContext() const { return nullptr; }
    // What stream times less make the clip start at 0.
    virtual int64_t timeOffset() const { return 0; }

    // The length of the picture, asked of the API once; -1 when it has none.
    int64_t duration();
    // Seeks to the frame. Precise: decodes on to it, and it is the next frame read (or the
    // first after it).
    bool seekToFrame(unsigned int frame, bool precise);
    // The frame a precise seek decoded, given out once.
    std::unique_ptr<Frame> takePendingFrame();
    void dropPendingFrame();
    const FrameTiming& timing() const { return m_timing; }

    // The thumbnail size of a w x h picture: the shorter side 250, the aspect ratio kept.
    static QSize thumbnailSize(int width, int height);

protected:
    // Times a seek steps back when it lands after the wanted frame or time.
    static constexpr int SeekBackAttempts = 4;

    explicit ClipDecoder(AssetMetadata* metadata);

    // The picture's length as the API gives it; -1 when it has none.
    virtual int64_t readDuration() = 0;
    void setDuration(int64_t duration) { m_duration = duration; }
    // Fills a new frame buffer from source, as many bytes as both hold (the rest black).
    static bool copyRows(Frame* frame, const unsigned char* source, size_t sourceBytes);

    AssetMetadata* m_metadata;

private:
    bool scanForward(unsigned int frame, int64_t time);

    FrameTiming m_timing;
    int64_t m_duration = -1;
    std::unique_ptr<Frame> m_pendingFrame;
};

} // namespace Velora
