#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace Velora::Test {

// Source clips made with the ffmpeg tool whose picture tells its frame number: below a white bar
// in the top quarter, frame n has the flat luma 16 + step x n (limited range).
class ExportClips
{
public:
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
        int step = 4;
        // The ffmpeg arguments of the encoding, and the file's extension.
        QStringList codec{"-c:v", "libx264", "-crf", "8", "-g", "10"};
        QString extension = "mp4";
    };

    // Writes the clip into the folder under the name (extension added); empty on failure.
    static QString make(const QString& folder, const QString& name, const Clip& clip);
    // The frame numbers of every frame of a movie, read from their mean luma.
    static QList<int> frameNumbers(const QString& movie, QSize size, int step = 4);
    // The frame number of an exported RGB image of such a clip.
    static int frameNumberOf(const QImage& image, int step = 4);
    // The luma planes of every frame of a movie at a size.
    static QByteArray luma(const QString& movie, QSize size);
};

} // namespace Velora::Test
