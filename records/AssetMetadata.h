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
    // The revision of what the record's fields mean, written last in its stream form: a record
    // of another revision (or of none, from before it) does not read, so that a cache entry
    // never brings back a count or rate worked out by another rule.
    static constexpr quint32 Revision = 2;

    AssetMetadata() = default;
    AssetMetadata(const AssetMetadata& other);
    // Copies every field and the thumbnail; unlike the copy constructor it keeps the frame size.
    AssetMetadata& operator=(const AssetMetadata& other) = default;

    // Null while the record has no thumbnail.
    const QImage* thumbnail() const { return m_thumbnail.isNull() ? nullptr : &m_thumbnail; }
    // A null image clears the thumbnail.
    void setThumbnail(const QImage& image) { m_thumbnail = image; }

    // The size a viewer sees: the display size, its sides swapped by a quarter turn.
    QSize shownSize() const;
    // The stored picture at its display aspect, unturned: the width scaled by the pixel aspect
    // (720 x 576 of 64:45 pixels shows as 1024 x 576), the height as stored.
    QSize displaySize() const;
    // Width to height of the picture as shown, unturned.
    double displayAspect() const;
    // Whether the stored pixels are wider or narrower than tall.
    bool hasNonSquarePixels() const;
    // Whether an output of the size shows the stored pixels as they are: the stored size, or
    // that size with an odd side rounded up to even (as a movie needs). Such an output keeps
    // the stored pixels' shape; any other size has square pixels, and the picture is fitted
    // into it at its display aspect.
    bool isOwnSize(QSize output) const;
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
    // The shape of a stored pixel, width to height (MF_MT_PIXEL_ASPECT_RATIO): 1:1 square,
    // 64:45 a 16:9 PAL picture stored 720 wide, 4:3 HDV stored 1440 wide.
    uint32_t pixelAspectNumerator = 1;
    uint32_t pixelAspectDenominator = 1;
    // How the stored pictures hold their fields (MF_MT_INTERLACE_MODE): 2 progressive, 3 woven
    // fields top first, 4 bottom first. The readers give every clip's pictures progressive.
    uint32_t interlaceMode = 2;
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
