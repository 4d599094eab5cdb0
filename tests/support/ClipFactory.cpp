#include "tests/support/ClipFactory.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

#include <cmath>

namespace Velora::Test {

QString ClipFactory::folder()
{
    return TestEnvironment::scratchFolder(QStringLiteral("clips"));
}

QStringList ClipFactory::numberedVideo(const QString& size, const QString& rate, double seconds)
{
    const QString graph =
        QStringLiteral("color=black:s=%1:r=%2:d=%3,"
                       "geq=lum='if(lt(X,W/2),16+mod(N,16)*14,16+floor(N/16)*14)':cb=128:cr=128")
            .arg(size, rate)
            .arg(seconds);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
}

QStringList ClipFactory::tone(int sampleRate, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds)};
}

QString ClipFactory::make(const QString& fileName, const QStringList& arguments)
{
    const QString path = folder() + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")}
                     << arguments << path);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed for" << fileName << ffmpeg.readAll();
        QFile::remove(path);
        return QString();
    }
    return path;
}

QString ClipFactory::write(const QString& fileName, const QByteArray& bytes)
{
    const QString path = folder() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

int ClipFactory::frameNumber(int leftLuma, int rightLuma)
{
    const double low = (leftLuma - 16) / 14.0;
    const double high = (rightLuma - 16) / 14.0;
    if (std::abs(low - std::round(low)) > 0.4 || std::abs(high - std::round(high)) > 0.4 || low < -0.4 ||
        high < -0.4 || low > 15.4)
        return -1;
    return int(std::lround(high)) * 16 + int(std::lround(low));
}

namespace {

int limitedRange(int fullRangeValue)
{
    return int(std::lround(16 + fullRangeValue * 219.0 / 255.0));
}

} // namespace

int ClipFactory::frameNumberInYuy2(const unsigned char* data, int bytesPerRow, int width, int height,
                                   bool fullRange)
{
    const unsigned char* row = data + (height / 2) * bytesPerRow;
    const int left = row[(width / 4) * 2];
    const int right = row[(3 * width / 4) * 2];
    return fullRange ? frameNumber(limitedRange(left), limitedRange(right)) : frameNumber(left, right);
}

int ClipFactory::frameNumberInBgra(const unsigned char* data, int bytesPerRow, int width, int height)
{
    const unsigned char* row = data + (height / 2) * bytesPerRow;
    return frameNumber(limitedRange(row[(width / 4) * 4 + 1]), limitedRange(row[(3 * width / 4) * 4 + 1]));
}

} // namespace Velora::Test
