/*
 * Holds one malloc'd pixel buffer per frame, sized as the record's height times bytesPerRow, and
 * remembers that size so that toImage can refuse a record whose stride and height ask for more
 * than was allocated. A failed or refused allocation leaves data null and the size 0.
 */
#include "media/Frame.h"

#include "records/AssetMetadata.h"

#include <QDebug>
#include <QImage>
#include <QMutexLocker>

#include <cstdlib>

namespace Velora {

Frame::Frame(AssetMetadata* metadata, int64_t timestamp, int64_t duration)
    : timestamp(timestamp), metadata(metadata), duration(duration),
      bytesPerRow(metadata ? metadata->stride : 0)
{
}

Frame::Frame(std::unique_ptr<AssetMetadata> ownMetadata, int64_t timestamp, int64_t duration)
    : Frame(ownMetadata.get(), timestamp, duration)
{
    // The raw pointer passed on above stays valid, since the move hands over the same object.
    m_ownMetadata = std::move(ownMetadata);
}

Frame::~Frame()
{
    {
        // The inner scope unlocks the mutex before the members, the mutex among them, are
        // destroyed.
        QMutexLocker lock(&mutex);
        std::free(data);
        data = nullptr;
    }
}

unsigned char* Frame::allocFrameData(bool)
{
    std::free(data);
    data = nullptr;
    m_dataSize = 0;
    if (!metadata) {
        qDebug() << "Frame:"
                 << " frame metadata parameters not set, can't malloc";
        return nullptr;
    }
    if (bytesPerRow == 0)
        bytesPerRow = metadata->stride;
    if (bytesPerRow <= 0 || metadata->height <= 0)
        return nullptr;
    m_dataSize = size_t(metadata->height) * size_t(bytesPerRow);
    data = static_cast<unsigned char*>(std::malloc(m_dataSize));
    if (!data)
        m_dataSize = 0;
    return data;
}

QImage* Frame::toImage()
{
    QMutexLocker lock(&mutex);
    if (!data || !metadata || metadata->width <= 0 || metadata->height <= 0 ||
        size_t(metadata->stride) * size_t(metadata->height) > m_dataSize ||
        metadata->stride < metadata->width * 4)
        return nullptr;
    return new QImage(data, metadata->width, metadata->height, metadata->stride, QImage::Format_RGB32);
}

} // namespace Velora
