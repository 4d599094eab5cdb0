/*
 * Makes movies with ffmpeg whose brightness encodes the frame number, and reads that number back
 * from a movie or an RGB image. The readers average the bottom half, well clear of the white bar,
 * then undo the offset of 16 and the step. They must be given the step the clip was made with.
 */
#include "tests/render/ExportClips.h"

#include "tests/platform/MovieProbe.h"

#include <QFile>
#include <QImage>

#include <cmath>

namespace Velora::Test {

QString ExportClips::make(const QString& folder, const QString& name, const Clip& clip)
{
    const QString path = folder + "/" + name + "." + clip.extension;
    // For example, 30 frames at 30000/1001 last 1.001 seconds.
    const double seconds = double(clip.frames) / clip.frameRate();
    // arg() fills the lowest marker left, not the leftmost, so the denominator, %6, comes last
    // although it stands beside %3.
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          QString("color=c=black:s=%1x%2:r=%3/%6:d=%4,format=yuv420p,geq=lum='if(lt(Y,H/"
                                  "4),235,16+%5*N)':cb=128:cr=128")
                              .arg(clip.size.width())
                              .arg(clip.size.height())
                              .arg(clip.rate)
                              .arg(seconds)
                              .arg(clip.step)
                              .arg(clip.rateDenominator)};
    if (clip.audio) {
        // This second input has to precede the output options, since ffmpeg applies options to the
        // next file named.
        arguments << "-f"
                  << "lavfi"
                  << "-i" << QString("sine=f=440:r=%1:d=%2").arg(clip.sampleRate).arg(seconds);
        arguments << "-ac" << QString::number(clip.channels) << "-c:a"
                  << "aac";
    }
    // The length, not a frame count, ends both streams together.
    arguments << clip.codec << "-t" << QString::number(seconds) << path;
    return MovieProbe::run("ffmpeg", arguments).isNull() ? QString() : path;
}

QByteArray ExportClips::luma(const QString& movie, QSize size)
{
    return MovieProbe::lumaOf420(
        MovieProbe::run(
            "ffmpeg", {"-v", "error", "-i", movie, "-map", "0:v:0", "-vf",
                       QString("scale=%1:%2:in_range=auto:out_range=tv").arg(size.width()).arg(size.height()),
                       "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"}),
        size);
}

QList<int> ExportClips::frameNumbers(const QString& movie, QSize size, int step)
{
    const QByteArray planes = luma(movie, size);
    const int plane = size.width() * size.height();
    QList<int> numbers;
    // The size needs a positive area, as offset advances by it. An incomplete last plane is
    // skipped.
    for (int offset = 0; offset + plane <= planes.size(); offset += plane) {
        // The bottom half carries the number; the top quarter is a white bar that shows which way is up.
        double sum = 0.0;
        // Without the cast, bytes above 127 would count as negative where char is signed.
        for (int i = offset + plane / 2; i < offset + plane; ++i)
            sum += uchar(planes[i]);
        // With step 4 a mean of 56.8 gives 10.2 and so frame 10; rounding absorbs coding errors
        // below half a step.
        numbers << int(std::lround((sum / (plane - plane / 2) - 16.0) / step));
    }
    return numbers;
}

} // namespace Velora::Test

namespace Velora::Test {

int ExportClips::frameNumberOf(const QImage& image, int step)
{
    // Full-range RGB of the limited-range grey 16 + step x n.
    double sum = 0.0;
    int count = 0;
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x, ++count)
            sum += qGreen(image.pixel(x, y));
    }
    // Green 47 becomes about 56.4, which is frame 10 at step 4. An empty image gives 16 and so
    // frame 0.
    const double luma = sum / qMax(count, 1) * 219.0 / 255.0 + 16.0;
    return int(std::lround((luma - 16.0) / step));
}

} // namespace Velora::Test
