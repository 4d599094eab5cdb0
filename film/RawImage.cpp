/*
 * Reads an image file into memory as tightly packed 8-bit pixels, red first. load checks the
 * header and the size it declares against the decoded payload, then convertToRGB copies the pixels
 * into a buffer the object owns. The conversion takes its size and format from the members, so
 * load sets them before calling it.
 */
#include "film/RawImage.h"

#include "film/FilmStockHelper.h"

#include <QDebug>
#include <QtEndian>

#include <cstring>
#include <new>

namespace Velora {

RawImage::RawImage(bool* ok, const std::string& path)
{
    *ok = load(path);
}

bool RawImage::load(const std::string& path)
{
    const std::unique_ptr<QByteArray> contents(FilmStockHelper::readDataFile(path));
    if (!contents)
        return false;
    // Offsets count in the decoded part only, never in the substitution block.
    const uint64_t payload = uint64_t(FilmStockHelper::payloadSize(*contents));
    const char* bytes = contents->constData();
    // The length test comes first, so the comparison and the header reads up to byte 16 stay
    // inside the payload.
    if (payload < uint64_t(HeaderSize) || std::memcmp(bytes, "ZTIF", 4) != 0) {
        qDebug() << "Invalid header!";
        return false;
    }
    const uint32_t format = qFromLittleEndian<uint32_t>(bytes + 4);
    if (format > 5) {
        qDebug() << "Invalid pixel format!";
        return false;
    }
    m_pixelFormat = int32_t(format);
    m_bitsPerChannel = 8;
    m_bitsPerPixel = format <= 1 ? 24 : 32;
    m_bytesPerPixel = m_bitsPerPixel / m_bitsPerChannel;
    m_width = qFromLittleEndian<uint32_t>(bytes + 8);
    m_height = qFromLittleEndian<uint32_t>(bytes + 12);
    // The header's size must fit what the file holds (checked without overflow).
    const uint64_t rowBytes = uint64_t(m_width) * m_bytesPerPixel;
    const uint64_t available = payload - HeaderSize;
    // A zero width would divide by zero, so it passes with no pixels to read. For 100 pixels of 3
    // bytes and 3000 bytes available, up to 10 rows fit.
    const bool fits = rowBytes == 0 || m_height <= available / rowBytes;
    if (!fits || !convertToRGB(reinterpret_cast<const uint8_t*>(bytes + HeaderSize))) {
        qDebug() << "Failed to convert to RGB!";
        m_width = m_height = 0;
        return false;
    }
    return true;
}

bool RawImage::convertToRGB(const uint8_t* pixels)
{
    const size_t count = size_t(m_width) * m_height;
    const uint32_t bytesPerPixel = m_bitsPerPixel / m_bitsPerChannel;
    uint8_t* out = new (std::nothrow) uint8_t[count * bytesPerPixel];
    if (!out)
        return false;
    m_pixels.reset(out);
    // Stored formats 1, 2 and 4 have blue first, so their outer channels change places.
    const bool swap = m_pixelFormat == 1 || m_pixelFormat == 2 || m_pixelFormat == 4;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = pixels + i * bytesPerPixel;
        uint8_t* pixel = out + i * bytesPerPixel;
        pixel[0] = in[swap ? 2 : 0];
        pixel[1] = in[1];
        pixel[2] = in[swap ? 0 : 2];
        if (bytesPerPixel == 4)
            pixel[3] = in[3];
    }
    // Records the order now in memory: a stored 1 becomes 0, and a stored 2, 4 or 5 becomes 3.
    m_pixelFormat = bytesPerPixel == 4 ? 3 : 0;
    return true;
}

RawImage* loadGrainPlate(const std::string& plateName, bool* ok)
{
    const std::unique_ptr<QString> root(FilmStockHelper::instance()->dataRootPath());
    if (!root) {
        *ok = false;
        return nullptr;
    }
    const QString path =
        *root + QStringLiteral("/Resources/") + QString::fromStdString(plateName) + QStringLiteral(".bin");
    // The caller owns this object and must delete it even when ok comes back false.
    return new RawImage(ok, path.toStdString());
}

} // namespace Velora
