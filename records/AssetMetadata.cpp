/*
 * Works out how a clip's stored pictures are to be shown, and writes and reads its record.
 * displaySize applies the pixel aspect, and shownSize and displayAspect build on it, so the three
 * agree; rotation counts only in shownSize and upright. The two stream operators must list the
 * same fields in the same order.
 */
#include "records/AssetMetadata.h"

#include <QDebug>
#include <QTransform>

#include <cmath>

namespace Velora {

AssetMetadata::AssetMetadata(const AssetMetadata& other)
{
    *this = other;
    // Decoders report 1080p H.264 with its coded height of 1088.
    if (width == 1920 && height == 1088)
        height = 1080;
    // Recomputed on every copy so that it matches the height just corrected: a stride of 7680
    // gives 7680 x 1080 = 8294400 bytes, not the 8355840 of 1088 lines.
    frameBytes = stride * height;
}

QSize AssetMetadata::shownSize() const
{
    const QSize shown = displaySize();
    // A half turn keeps the sides: 1920 x 1080 becomes 1080 x 1920 at 90 or 270, but not at 180.
    return rotation == 90 || rotation == 270 ? shown.transposed() : shown;
}

bool AssetMetadata::hasNonSquarePixels() const
{
    // A zero on either side counts as square, which also keeps displaySize from dividing by zero.
    return pixelAspectNumerator != pixelAspectDenominator && pixelAspectNumerator > 0 &&
           pixelAspectDenominator > 0;
}

QSize AssetMetadata::displaySize() const
{
    if (!hasNonSquarePixels())
        return QSize(width, height);
    // Scaled in double and rounded to the nearest pixel: 1440 wide at 4:3 gives 1920, and 720 at
    // 12:11 gives 785 from 785.45.
    return QSize(int(std::lround(double(width) * pixelAspectNumerator / pixelAspectDenominator)), height);
}

bool AssetMetadata::isOwnSize(QSize output) const
{
    const auto own = [](int side, int stored) {
        // A stored side of 853 accepts 853 or 854; a stored 854 accepts only 854.
        return side == stored || (stored % 2 != 0 && side == stored + 1);
    };
    return own(output.width(), width) && own(output.height(), height);
}

double AssetMetadata::displayAspect() const
{
    const QSize shown = displaySize();
    // A record without a height yet gives 0, which callers must not divide by.
    return shown.height() > 0 ? double(shown.width()) / shown.height() : 0.0;
}

QImage AssetMetadata::upright(const QImage& stored) const
{
    // No turn, or a value that is not a quarter turn, gives the picture back as it is.
    if (rotation != 90 && rotation != 180 && rotation != 270)
        return stored;
    // Qt turns by quarter turns exactly, pixel for pixel.
    return stored.transformed(QTransform().rotate(qreal(rotation)));
}

QDataStream& operator<<(QDataStream& s, const AssetMetadata& a)
{
    // The queued and filled flags and the thumbnail are not written, so a record read back does
    // not bring them.
    s << a.name << a.path << a.id << a.frames << a.fpsNumerator << a.fpsDenominator << a.modified
      << a.duration << a.stride << a.width << a.height << a.bytesPerTexel << a.frameBytes << a.bitrate
      << a.colorRange << a.hasAudio << a.audioStart << a.audioFrames << a.sampleRate << a.channels
      << a.bitsPerSample << a.valid << a.colorMatrix << a.rotation << a.pixelAspectNumerator
      << a.pixelAspectDenominator << a.interlaceMode << AssetMetadata::Revision;
    return s;
}

QDataStream& operator>>(QDataStream& s, AssetMetadata& a)
{
    s >> a.name >> a.path >> a.id >> a.frames >> a.fpsNumerator >> a.fpsDenominator >> a.modified >>
        a.duration >> a.stride >> a.width >> a.height >> a.bytesPerTexel >> a.frameBytes >> a.bitrate >>
        a.colorRange >> a.hasAudio >> a.audioStart >> a.audioFrames >> a.sampleRate >> a.channels >>
        a.bitsPerSample >> a.valid >> a.colorMatrix >> a.rotation >> a.pixelAspectNumerator >>
        a.pixelAspectDenominator >> a.interlaceMode;
    quint32 revision = 0;
    s >> revision;
    // An earlier read error keeps its own status. The fields are already overwritten by now, so
    // the caller must check the stream's status before using the record.
    if (s.status() == QDataStream::Ok && revision != AssetMetadata::Revision)
        s.setStatus(QDataStream::ReadCorruptData);
    return s;
}

QDebug operator<<(QDebug debug, const AssetMetadata& a)
{
    // Puts the caller's spacing setting back on return, as nospace() would otherwise stay in
    // force.
    QDebugStateSaver saver(debug);
    debug.nospace();
    const float fps = a.fpsDenominator ? float(a.fpsNumerator) / float(a.fpsDenominator) : 0.0f;
    debug << "\nMetadata for clip named: " << a.name << "\n\t\t\t\t   path: " << a.path
          << "\n\t\t\t\t\t ID: " << a.id.toHex() << "\n\t\t\t\t frames: " << a.frames
          << "\n\t\t\t\t    fps: " << fps;
    return debug;
}

} // namespace Velora
