/*
 * Turns a grain plate into a tileable float map in three steps that must run in order. The
 * constructor crops and scales the plate to 8-bit pixels, allocate() reserves floats for the
 * resulting size, and normalize() stretches the pixels into them. The constructor cannot report
 * failure, so callers check isScaled() before going on.
 */
#include "film/GrainMap.h"

#include "film/RawImage.h"

#include <QDebug>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <new>

namespace Velora {

GrainMap::GrainMap(RawImage* plate, uint32_t width) : m_plate(plate)
{
    uint32_t height = 0;
    if (plate->width() != 0 && plate->height() != 0) {
        const float h = std::ceil(float(width) / (float(plate->width()) / float(plate->height())));
        // An oversized height becomes MaxSize + 1, which scalePlate() refuses; this also avoids
        // casting a huge float. An empty plate leaves height 0, refused as well.
        height = h <= float(MaxSize) ? uint32_t(h) : MaxSize + 1;
    }
    scalePlate(*plate, width, height);
}

bool GrainMap::scalePlate(const RawImage& plate, uint32_t width, uint32_t height)
{
    uint32_t pw = plate.width();
    uint32_t ph = plate.height();
    if (pw == 0 || ph == 0 || width == 0 || height == 0 || width > MaxSize || height > MaxSize ||
        !plate.pixels()) {
        qDebug() << "Invalid dimensions in grain map!";
        return false;
    }
    const float sx = float(width) / float(pw);
    const float sy = float(height) / float(ph);
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    if (sx > 1.0f && sy > 1.0f) {
        // Enlarging: only the plate's centre is used.
        const uint32_t cw = uint32_t(float(pw) / sx);
        const uint32_t ch = uint32_t(float(ph) / sy);
        x0 = (pw - cw) >> 1;
        y0 = (ph - ch) >> 1;
        // The size is worked out again from the crop, so the map ends up near the plate's own size
        // and not the requested one. A 1000 pixel wide plate asked for 2000 has factor 2: its
        // middle 500 pixels, from x = 250, become 1000.
        width = uint32_t(int(float(cw) * sx));
        height = uint32_t(float(ch) * sy);
        pw = cw;
        ph = ch;
        // A very large factor can truncate the crop to nothing, as with 10 pixels enlarged 20
        // times.
        if (pw == 0 || ph == 0) {
            qDebug() << "Invalid dimensions in grain map!";
            return false;
        }
    }
    // Set before the steps that can still fail, so a nonzero width() does not prove that the map
    // is scaled.
    m_width = width;
    m_height = height;
    // Zeroed because the loop below fills three of the four bytes of each pixel.
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[size_t(width) * height * 4]());
    if (!output) {
        qDebug() << "Memory alloc failed!";
        return false;
    }

    // The padded plane is scaled by the same factors; the margins are made even on both sides.
    int paddedWidth = int((float(width) / float(pw)) * float(pw + 2 * Margin));
    int paddedHeight = int((float(height) / float(ph)) * float(ph + 2 * Margin));
    int mx = (paddedWidth - int(width)) >> 1;
    int my = (paddedHeight - int(height)) >> 1;
    // An odd difference is rounded up. Scaling 1000 pixels to 750 gives a padded width of 765; the
    // 15 spare pixels become margins of 8 and a padded width of 766.
    if ((paddedHeight - int(height)) % 2 != 0) {
        my += 1;
        paddedHeight = int(height) + 2 * my;
    }
    if ((paddedWidth - int(width)) % 2 != 0) {
        mx += 1;
        paddedWidth = int(width) + 2 * mx;
    }
    if (mx < 0 || my < 0) {
        qDebug() << "Failed to scale grain map!";
        return false;
    }

    const int plateType = CV_8UC(int(plate.bytesPerPixel()));
    // Both source and target wrap existing memory without copying: the plate is only read, and
    // insertChannel() writes straight into output.
    const cv::Mat source(int(plate.height()), int(plate.width()), plateType,
                         const_cast<uint8_t*>(plate.pixels()));
    const cv::Rect region{int(x0), int(y0), int(pw), int(ph)};
    cv::Mat target(int(height), int(width), CV_8UC4, output.get());
    cv::Mat plane, padded, scaled;
    // OpenCV reports failures by throwing; catching here turns them into a false result. The three
    // buffers are reused for each channel.
    try {
        plane.create(int(ph), int(pw), CV_8UC1);
        padded.create(int(ph) + 2 * Margin, int(pw) + 2 * Margin, CV_8UC1);
        scaled.create(paddedHeight, paddedWidth, CV_8UC1);
    } catch (const std::exception&) {
        qDebug() << "Failed to allocate memory for grain buffers!";
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        try {
            cv::extractChannel(source(region), plane, c);
            // Wrapping the margin around makes the grain tile without a seam.
            cv::copyMakeBorder(plane, padded, Margin, Margin, Margin, Margin, cv::BORDER_WRAP);
            // The whole padded plane is scaled and the margin cut off afterwards, so the filter
            // sees wrapped pixels at the edges.
            cv::resize(padded, scaled, cv::Size(paddedWidth, paddedHeight), 0, 0, cv::INTER_LANCZOS4);
            cv::insertChannel(scaled(cv::Rect(mx, my, int(width), int(height))), target, c);
        } catch (const std::exception&) {
            qDebug() << "Failed to scale grain map!";
            return false;
        }
    }
    // Handed over only once all channels are done, which is what makes isScaled() true.
    m_scaledPlate.data = std::move(output);
    m_scaledPlate.width = width;
    m_scaledPlate.height = height;
    return true;
}

bool GrainMap::allocate()
{
    // The floats are uninitialised until normalize() runs, and the size is the one scalePlate()
    // settled on.
    m_grainMap.reset(new (std::nothrow) float[size_t(m_width) * m_height * 3]);
    return m_grainMap != nullptr;
}

void GrainMap::normalize(double factor)
{
    // The factor only marks the work as done and does not enter the arithmetic. It starts at -1,
    // so a first call with 1.0 runs and a repeat returns at once.
    if (double(m_normalizationFactor) == factor || !m_grainMap || !isScaled())
        return;
    m_normalizationFactor = float(factor);
    const uint8_t* pixels = m_scaledPlate.data.get();
    const size_t count = size_t(m_width) * m_height;
    // The range comes from the first pixels only (never more than the map holds).
    const size_t samples = std::min<size_t>(NormalizationSamples, count);
    int minimum = 255;
    int maximum = 0;
    for (size_t i = 0; i < samples; ++i) {
        for (int c = 0; c < 3; ++c) {
            minimum = std::min<int>(minimum, pixels[i * 4 + c]);
            maximum = std::max<int>(maximum, pixels[i * 4 + c]);
        }
    }
    float scale = 1.0f;
    // Equal samples would divide by zero; the pixels are then just divided by 255.
    if (maximum == minimum)
        minimum = 0;
    else
        scale = 255.0f / float(maximum - minimum);
    float* out = m_grainMap.get();
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            out[i * 3 + c] = (float(int(pixels[i * 4 + c]) - minimum) * scale) / 255.0f;
    }
}

} // namespace Velora
