#pragma once

#include <QString>
#include <QStringList>

namespace Velora::Test {

// Makes small clips with the ffmpeg tool in the test's scratch folder. Numbered pictures show
// their frame number n as flat luma: the left half 16 + 14 (n mod 16), the right half
// 16 + 14 (n div 16), so that 256 frames can be told apart after lossy coding.
class ClipFactory
{
public:
    // Input arguments of a numbered picture source: size "WxH", rate such as "25" or
    // "30000/1001", length in seconds. Coded as full range (yuvj formats), the luma values become
    // (value - 16) x 255 / 219.
    static QStringList numberedVideo(const QString& size, const QString& rate, double seconds);
    // Input arguments of a 440 Hz tone at the rate, for the given seconds.
    static QStringList tone(int sampleRate, double seconds);
    // Runs ffmpeg with the arguments and the output file name (in the scratch folder) last;
    // the path, or empty when ffmpeg failed. A clip made before is reused.
    static QString make(const QString& fileName, const QStringList& arguments);
    // A file of the given bytes in the scratch folder.
    static QString write(const QString& fileName, const QByteArray& bytes);
    static QString folder();

    // The frame number two luma values show; -1 when they are not on the grid.
    static int frameNumber(int leftLuma, int rightLuma);
    // The frame number of a packed YUY2 picture (Y at every even byte), of limited or full range.
    static int frameNumberInYuy2(const unsigned char* data, int bytesPerRow, int width, int height,
                                 bool fullRange = false);
    // The frame number of a B, G, R, A picture of a limited-range source.
    static int frameNumberInBgra(const unsigned char* data, int bytesPerRow, int width, int height);
};

} // namespace Velora::Test
