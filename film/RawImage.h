#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Velora {

// An 8-bit raw image as the installation stores grain plates: a "ZTIF" header (pixel format,
// width, height) and tightly packed pixels from byte 1024, all byte-substituted like every
// data file. Loaded images are red, green, blue (and alpha) in that order.
class RawImage
{
public:
    static constexpr int HeaderSize = 1024;

    RawImage(bool* ok, const std::string& path);
    RawImage(const RawImage&) = delete;
    RawImage& operator=(const RawImage&) = delete;

    bool load(const std::string& path);
    // Copies width x height pixels from a buffer of that size in the stored format.
    bool convertToRGB(const uint8_t* pixels);

    const uint8_t* pixels() const { return m_pixels.get(); }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    uint32_t bytesPerPixel() const { return m_bytesPerPixel; }
    uint32_t bitsPerPixel() const { return m_bitsPerPixel; }
    uint32_t bitsPerChannel() const { return m_bitsPerChannel; }
    // -1 until loaded, then 0 (red, green, blue) or 3 (red, green, blue, alpha).
    int32_t pixelFormat() const { return m_pixelFormat; }

private:
    std::unique_ptr<uint8_t[]> m_pixels;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bytesPerPixel = 0;
    uint32_t m_bitsPerPixel = 0;
    uint32_t m_bitsPerChannel = 0;
    int32_t m_pixelFormat = -1;
};

// The grain plate of a name ("CP35", "CP16", "CP8") from the data root's resources; null with
// *ok false when there is no data root, else the image with *ok telling whether it loaded.
RawImage* loadGrainPlate(const std::string& plateName, bool* ok);

} // namespace Velora
