#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace Velora::Test {

// Makes small clips with the ffmpeg tool. Numbered pictures show their frame number n as flat
// luma below a white bar across the top quarter (235, which shows which way is up): the left
// half 16 + 14 (n mod 16), the right half 16 + 14 (n div 16), so that 256 frames can be told
// apart after lossy coding, scaling and a neutral grade. Readers take the mean of a block in
// the middle of each lower half, away from every edge.
class ClipFactory
{
public:
    // A numbered clip with a tone, as the export tests make them.
    struct Clip
    {
        QSize size{64, 48};
        int frames = 25;
        // Frames a second as a fraction.
        int rate = 25;
        int rateDenominator = 1;
        double frameRate() const { return double(rate) / rateDenominator; }
        bool audio = true;
        int sampleRate = 48000;
        int channels = 2;
        // The ffmpeg arguments of the encoding, and the file's extension.
        QStringList codec{"-c:v", "libx264", "-crf", "8", "-g", "10"};
        QString extension = "mp4";
    };

    // Input arguments of a numbered picture source: size "WxH", rate such as "25" or
    // "30000/1001", length in seconds. Coded as full range (yuvj formats), the luma values become
    // (value - 16) x 255 / 219.
    static QStringList numberedVideo(const QString& size, const QString& rate, double seconds);
    // Input arguments of a tone (440 Hz unless told) at the rate, for the given seconds.
    static QStringList tone(int sampleRate, double seconds, int frequency = 440);
    // Runs ffmpeg with the arguments and the output file name (in the scratch folder) last;
    // the path, or empty when ffmpeg failed. A clip made before is reused.
    static QString make(const QString& fileName, const QStringList& arguments);
    // Writes the clip into the folder under the name (extension added), anew; empty on failure.
    // The tool makes each kind of clip once: later ones are copies.
    static QString make(const QString& folder, const QString& name, const Clip& clip);
    // A file of the given bytes in the scratch folder.
    static QString write(const QString& fileName, const QByteArray& bytes);
    static QString folder();

    // The frame number two limited-range luma values show; -1 when they are not on the grid.
    static int frameNumber(double leftLuma, double rightLuma);
    // The frame number of a packed YUY2 picture (Y at every even byte), of limited or full range.
    static int frameNumberInYuy2(const unsigned char* data, int bytesPerRow, int width, int height,
                                 bool fullRange = false);
    // The frame number of a B, G, R, A picture of a limited-range source.
    static int frameNumberInBgra(const unsigned char* data, int bytesPerRow, int width, int height);
    // The frame number of a full-range RGB image of a limited-range source (an exported image).
    static int frameNumberOf(const QImage& image);
    // The clockwise quarter turn (0, 90, 180 or 270) that took a numbered picture's bar from the
    // top edge to the edge where the image shows it; -1 when no edge shows it.
    static int turnOf(const QImage& image);
    // The first picture of a movie as the ffmpeg tool shows it, turned upright by its tags.
    static QImage uprightPicture(const QString& movie);
    // The frame numbers of every frame of a movie's first video stream decoded at a size.
    static QList<int> frameNumbers(const QString& movie, QSize size);
    // The same of luma planes decoded at the size (MovieProbe::luma).
    static QList<int> frameNumbersIn(const QByteArray& planes, QSize size);

private:
    // The number shown by a picture of the size whose limited-range luma at x, y is given.
    static int frameNumberShown(QSize size, const std::function<double(int x, int y)>& luma);
};

} // namespace Velora::Test
