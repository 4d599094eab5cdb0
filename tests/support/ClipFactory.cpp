/*
 * Makes small test clips with ffmpeg and reads the frame numbers back out of decoded pictures.
 * numberedVideo() writes a number as two grey levels; the readers turn their pixel format into
 * limited-range luma and pass it to frameNumberShown(), which averages one block in each half and
 * lets frameNumber() decode the pair. Writer and readers share the step between levels and the
 * picture's layout, so a change to one side needs the same change on the other. Finished clips
 * stay in scratch folders and are reused.
 */
#include "tests/support/ClipFactory.h"

#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cmath>

namespace Velora::Test {

namespace {

// Sixteen levels from 16 reach 16 + 15 x 14 = 226, which stays below the white bar at 235. A wider
// step would run into it, a narrower one would leave less room for coding errors.
constexpr int s_step = 14;

// Maps 0 to 16 and 255 to 235, so that full-range pixels can be decoded on the same grid of
// levels.
double limitedRange(double fullRangeValue)
{
    return 16 + fullRangeValue * 219.0 / 255.0;
}

// ffmpeg quietly, writing over what is there; false when it failed, with no file left.
bool runFfmpeg(const QStringList& arguments, const QString& path)
{
    // Only a null result counts as failure. An empty one is normal, as the clip goes to a file and
    // ffmpeg prints errors only.
    const bool made = !MovieProbe::run(QStringLiteral("ffmpeg"),
                                       QStringList{QStringLiteral("-hide_banner"),
                                                   QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                   QStringLiteral("-nostdin"), QStringLiteral("-y")}
                                           << arguments << path)
                           .isNull();
    // The make() functions take a file that exists for a finished clip, so a partial one must not
    // stay behind.
    if (!made)
        QFile::remove(path);
    return made;
}

} // namespace

QString ClipFactory::folder()
{
    return TestEnvironment::scratchFolder(QStringLiteral("clips"));
}

QStringList ClipFactory::numberedVideo(const QString& size, const QString& rate, double seconds)
{
    // Frame 37 gets 16 + 5 x 14 = 86 on the left and 16 + 2 x 14 = 44 on the right. The single
    // quotes keep the commas of the expression from splitting the filter graph, and chroma at 128
    // keeps the picture grey.
    const QString graph =
        QStringLiteral("color=black:s=%1:r=%2:d=%3,"
                       "geq=lum='if(lt(Y,H/4),235,if(lt(X,W/2),16+mod(N,16)*%4,16+floor(N/16)*%4))'"
                       ":cb=128:cr=128")
            .arg(size, rate)
            .arg(seconds)
            .arg(s_step);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
}

QStringList ClipFactory::tone(int sampleRate, double seconds, int frequency)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                .arg(frequency)
                .arg(sampleRate)
                .arg(seconds)};
}

QString ClipFactory::make(const QString& fileName, const QStringList& arguments)
{
    const QString path = folder() + QLatin1Char('/') + fileName;
    // The file name alone decides about reuse, so other arguments need another name.
    if (QFileInfo::exists(path))
        return path;
    return runFfmpeg(arguments, path) ? path : QString();
}

QString ClipFactory::make(const QString& folder, const QString& name, const Clip& clip)
{
    const double seconds = double(clip.frames) / clip.frameRate();
    // The rate is passed on as a fraction, so that one such as 30000/1001 is not rounded.
    QStringList arguments = numberedVideo(QString("%1x%2").arg(clip.size.width()).arg(clip.size.height()),
                                          QString("%1/%2").arg(clip.rate).arg(clip.rateDenominator), seconds);
    if (clip.audio)
        arguments << tone(clip.sampleRate, seconds) << "-ac" << QString::number(clip.channels) << "-c:a"
                  << "aac";
    // The length, not a frame count, ends both streams together.
    arguments << clip.codec << "-t" << QString::number(seconds);
    // Named by its arguments: the same arguments make the same clip.
    const QString made =
        TestEnvironment::scratchFolder(QStringLiteral("made clips")) + "/" +
        QCryptographicHash::hash(arguments.join('\n').toUtf8(), QCryptographicHash::Md5).toHex() + "." +
        clip.extension;
    // ffmpeg runs only when no clip with this hash exists. Callers get a copy, so a test may alter
    // or delete its file without spoiling the shared one.
    if (!QFileInfo::exists(made) && !runFfmpeg(arguments, made))
        return QString();
    const QString path = folder + "/" + name + "." + clip.extension;
    // QFile::copy() refuses to overwrite, so an older file of that name has to go first.
    QFile::remove(path);
    return QFile::copy(made, path) ? path : QString();
}

QString ClipFactory::write(const QString& fileName, const QByteArray& bytes)
{
    const QString path = folder() + QLatin1Char('/') + fileName;
    QFile file(path);
    // A short write counts as a failure as well.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

int ClipFactory::frameNumber(double leftLuma, double rightLuma)
{
    // Undoes the formula of numberedVideo(): luma 86 and 44 give 5 and 2, and 2 x 16 + 5 is frame
    // 37.
    const double low = (leftLuma - 16) / s_step;
    const double high = (rightLuma - 16) / s_step;
    // A level may be off by 0.4 of a step, or 5.6 in luma. A value of 23 lies halfway between two
    // levels and is refused. The limit of 15.4 is needed for the white bar: 235 gives 15.64, close
    // enough to 16 to pass the test of the grid.
    if (std::abs(low - std::round(low)) > 0.4 || std::abs(high - std::round(high)) > 0.4 || low < -0.4 ||
        high < -0.4 || low > 15.4)
        return -1;
    return int(std::lround(high)) * 16 + int(std::lround(low));
}

int ClipFactory::frameNumberShown(QSize size, const std::function<double(int x, int y)>& luma)
{
    // The middle half of each half's width, over the lower half of the height.
    const auto mean = [&](int fromX, int toX) {
        double sum = 0.0;
        int count = 0;
        // A 64 x 48 picture is read in rows 24 to 41, and in columns 8 to 23 and 40 to 55.
        for (int y = size.height() / 2; y < size.height() * 7 / 8; ++y) {
            for (int x = fromX; x < toX; ++x, ++count)
                sum += luma(x, y);
        }
        // An empty block gives 0, which frameNumber() sees as -1.14 steps and answers with -1.
        return count ? sum / count : 0.0;
    };
    const int width = size.width();
    // qMax() keeps each block at least one column wide in very narrow pictures.
    return frameNumber(mean(width / 8, qMax(width * 3 / 8, width / 8 + 1)),
                       mean(width * 5 / 8, qMax(width * 7 / 8, width * 5 / 8 + 1)));
}

int ClipFactory::frameNumberInYuy2(const unsigned char* data, int bytesPerRow, int width, int height,
                                   bool fullRange)
{
    return frameNumberShown({width, height}, [=](int x, int y) {
        // YUY2 takes two bytes a pixel, with the luma in the first.
        const int value = data[y * bytesPerRow + x * 2];
        return fullRange ? limitedRange(value) : double(value);
    });
}

int ClipFactory::frameNumberInBgra(const unsigned char* data, int bytesPerRow, int width, int height)
{
    // Byte 1 of the four is green. The picture is grey, so one channel is enough to stand for the
    // luma.
    return frameNumberShown({width, height},
                            [=](int x, int y) { return limitedRange(data[y * bytesPerRow + x * 4 + 1]); });
}

int ClipFactory::frameNumberOf(const QImage& image)
{
    return frameNumberShown(image.size(),
                            [&](int x, int y) { return limitedRange(qGreen(image.pixel(x, y))); });
}

int ClipFactory::turnOf(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    // Below eight pixels an eighth rounds down to zero, and a strip would have no pixels to divide
    // by.
    if (w < 8 || h < 8)
        return -1;
    // The mean grey of a strip along each edge, an eighth of the picture deep, corners left out.
    const auto strip = [&](int x0, int y0, int x1, int y1) {
        double sum = 0.0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                sum += qGray(image.pixel(x, y));
        }
        return sum / double((x1 - x0) * (y1 - y0));
    };
    // The order is top, right, bottom, left: the index times 90 is then the clockwise turn.
    const double edges[4] = {strip(w / 8, 0, w - w / 8, h / 8), strip(w - w / 8, h / 8, w, h - h / 8),
                             strip(w / 8, h - h / 8, w - w / 8, h), strip(0, h / 8, w / 8, h - h / 8)};
    int brightest = 0;
    for (int edge = 1; edge < 4; ++edge) {
        if (edges[edge] > edges[brightest])
            brightest = edge;
    }
    // The bar is white; the opposite edge shows a frame number, well below it.
    if (edges[brightest] < 180.0 || edges[(brightest + 2) % 4] > edges[brightest] - 60.0)
        return -1;
    return brightest * 90;
}

QImage ClipFactory::uprightPicture(const QString& movie)
{
    // The picture comes as a PNG through standard output, so no temporary file is needed. Data
    // that cannot be decoded gives a null image.
    return QImage::fromData(
        MovieProbe::run(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie,
                         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                         QStringLiteral("png"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                         QStringLiteral("-")}),
        "PNG");
}

QList<int> ClipFactory::frameNumbers(const QString& movie, QSize size)
{
    return frameNumbersIn(MovieProbe::luma(movie, size), size);
}

QList<int> ClipFactory::frameNumbersIn(const QByteArray& planes, QSize size)
{
    const int plane = size.width() * size.height();
    QList<int> numbers;
    // An empty size would never advance the offset, hence the test of the plane. Bytes short of a
    // full picture are left out: at 64 x 48 a plane has 3072 bytes, so 7000 bytes hold two
    // pictures.
    for (int offset = 0; plane > 0 && offset + plane <= planes.size(); offset += plane) {
        const auto* picture = reinterpret_cast<const uchar*>(planes.constData()) + offset;
        // A picture that cannot be read adds -1 and is not dropped, so the position in the list
        // remains the position in the movie.
        numbers << frameNumberShown(size,
                                    [&](int x, int y) { return double(picture[y * size.width() + x]); });
    }
    return numbers;
}

} // namespace Velora::Test
