#pragma once

#include <QMutex>

#include <cstdint>
#include <memory>

class QImage;

namespace Velora {

class AssetMetadata;

// One decoded picture: packed YUY2 rows (B, G, R, A pixels for a thumbnail), its presentation
// time and duration in 100-ns units, its frame number and the record of its asset. Whoever takes
// a frame from a reader owns it.
class Frame
{
public:
    explicit Frame(AssetMetadata* metadata = nullptr, int64_t timestamp = -1, int64_t duration = 0);
    // A frame on a private copy of its record (the thumbnail frame), which it owns and deletes.
    Frame(std::unique_ptr<AssetMetadata> ownMetadata, int64_t timestamp = -1, int64_t duration = 0);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Replaces the buffer with one of height x bytesPerRow bytes (the record's stride when
    // bytesPerRow is 0) and returns it; null without a record or for an empty size. The caller
    // holds mutex, as every writer of data does.
    unsigned char* allocFrameData(bool unused = false);
    // Bytes of the buffer allocFrameData made.
    size_t dataSize() const { return m_dataSize; }
    // A new image (the caller owns it) of Format_RGB32 over the buffer, with the record's width,
    // height and stride; it shares the pixels, so it is valid only while the frame lives. Null
    // without pixels.
    QImage* toImage();

    unsigned char* data = nullptr;
    QMutex mutex;
    int64_t timestamp = -1;
    int frameNumber = 0;
    AssetMetadata* metadata = nullptr;
    int64_t duration = 0;
    int bytesPerRow = 0;

private:
    std::unique_ptr<AssetMetadata> m_ownMetadata;
    size_t m_dataSize = 0;
};

} // namespace Velora
