#include "records/BoundedImageReader.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace Velora {

BoundedImageReader::BoundedImageReader(const char* format, const QSize& largest)
    : m_format(format), m_largest(largest)
{
}

QImage BoundedImageReader::readFile(const QString& path, qint64 largestBytes) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QImage();
    if (info.size() > largestBytes) {
        qWarning().noquote() << "Picture not decoded, the file is too large:" << path << info.size();
        return QImage();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return readDevice(&file);
}

QImage BoundedImageReader::readDevice(QIODevice* device) const
{
    QImageReader reader(device, m_format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > m_largest.width() || size.height() > m_largest.height()) {
        if (size.isValid())
            qWarning() << "Picture not decoded, it is too large:" << size;
        return QImage();
    }
    return reader.read();
}

QImage BoundedImageReader::readBytes(const QByteArray& bytes) const
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(&buffer);
}

} // namespace Velora
