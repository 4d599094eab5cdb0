#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

class QDebug;

namespace Velora {

// What is known of one source video file. The metadata service owns one per file; the record
// owns its thumbnail, and a copy always gets an image of its own.
class AssetMetadata
{
public:
    // The stream version of the cache record format.
    static constexpr int StreamVersion = QDataStream::Qt_5_6;

    AssetMetadata() = default;
    AssetMetadata(const AssetMetadata& other);
    // Copies every field and the thumbnail; unlike the copy constructor it keeps the frame size.
    AssetMetadata& operator=(const AssetMetadata& other) = default;

    // Null while the record has no thumbnail.
    const QImage* thumbnail() const { return m_thumbnail.isNull() ? nullptr : &m_thumbnail; }
    // A null image clears the thumbnail.
    void setThumbnail(const QImage& image) { m_thumbnail = image; }

    // The size a viewer sees: the stored width and height, swapped by a quarter turn.
    QSize shownSize() const;
    // A stored picture of the clip turned upright by rotation.
    QImage upright(const QImage& stored) const;

    QByteArray id;
    bool valid = true;
    bool queued = false;
    QString name;
    QString path;
    QString modified;
    int32_t duration = -1;
    bool filled = false;
    int32_t stride = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerTexel = 4;
    uint32_t frames = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 1;
    int32_t frameBytes = -1;
    int32_t bitrate = -1;
    uint32_t colorRange = 1;
    // The YUV matrix of the decoded pictures as an ISO/IEC 23091-2 (H.273) matrix code: 1
    // BT.709, 5 and 6 BT.601, 4 FCC, 7 SMPTE 240M, 9 and 10 BT.2020. The readers take it from the
    // file's tags, or from the picture height for an untagged file (BT.709 from 720 lines up).
    uint32_t colorMatrix = 1;
    // The quarter turn clockwise (0, 90, 180 or 270 degrees) that shows the stored pictures
    // upright: MF_MT_VIDEO_ROTATION, which counts how far they were turned counter-clockwise.
    uint32_t rotation = 0;
    bool hasAudio = false;
    float audioStart = -1.0f;
    int32_t audioFrames = 0;
    int32_t sampleRate = -1;
    int32_t channels = -1;
    int32_t bitsPerSample = -1;

private:
    QImage m_thumbnail;
};

QDataStream& operator<<(QDataStream& stream, const AssetMetadata& asset);
QDataStream& operator>>(QDataStream& stream, AssetMetadata& asset);
QDebug operator<<(QDebug debug, const AssetMetadata& asset);

} // namespace Velora

Q_DECLARE_METATYPE(Velora::AssetMetadata)
