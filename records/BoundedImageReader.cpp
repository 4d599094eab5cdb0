/*
 * Decodes a picture of one fixed format, refusing it by size before its pixels are decoded. Files,
 * opened through BoundedFile with a byte limit, and byte arrays both end in readDevice, which
 * checks for emptiness, a readable size and the pixel limit, in that order. A failure gives a null
 * image and, if the caller passed a string, the reason in it.
 */
#include "records/BoundedImageReader.h"

#include "records/BoundedFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QImageReader>

namespace Velora {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("BoundedImageReader", text);
}

void tell(QString* failure, const QString& reason)
{
    // Callers may pass null when they do not want the reason.
    if (failure)
        *failure = reason;
}

} // namespace

BoundedImageReader::BoundedImageReader(const char* format, const QSize& largest)
    : m_format(format), m_largest(largest)
{
}

QImage BoundedImageReader::readFile(const QString& path, qint64 largestBytes, QString* failure) const
{
    BoundedFile file;
    if (!file.open(path, largestBytes)) {
        qWarning().noquote() << "Picture not read:" << path << "-" << file.failure();
        tell(failure, file.failure());
        return QImage();
    }
    // The file lives until this call returns, and the picture is fully decoded by then.
    return readDevice(&file.file(), failure);
}

QImage BoundedImageReader::readDevice(QIODevice* device, QString* failure) const
{
    const QString format = QString::fromLatin1(m_format).toUpper();
    // Tested first so that an empty file gets its own message instead of "holds no picture".
    if (device->size() == 0) {
        tell(failure, translated("The %1 picture is empty (0 bytes).").arg(format));
        return QImage();
    }
    QImageReader reader(device, m_format);
    // With both kinds of detection off, only the decoder for m_format is used, whatever the
    // content looks like.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Asks for the size without decoding the picture; it is invalid when the decoder cannot make
    // one out.
    const QSize size = reader.size();
    if (!size.isValid()) {
        tell(failure, translated("It holds no %1 picture.").arg(format));
        return QImage();
    }
    // Each side is held to its own limit, and a side equal to it passes: with 100 x 100 allowed,
    // 100 x 100 is decoded and 101 x 1 is not.
    if (size.width() > m_largest.width() || size.height() > m_largest.height()) {
        qWarning() << "Picture not decoded, it is too large:" << size;
        tell(failure, translated("The %1 picture is %2 x %3 pixels, larger than %4 x %5.")
                          .arg(format)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(m_largest.width())
                          .arg(m_largest.height()));
        return QImage();
    }
    // Decoding can still fail after a good size, for instance when the data ends early; the null
    // image is then returned with the reader's reason.
    const QImage image = reader.read();
    if (image.isNull())
        tell(failure,
             translated("The %1 picture is damaged or cut short: %2").arg(format, reader.errorString()));
    return image;
}

QImage BoundedImageReader::readBytes(const QByteArray& bytes, QString* failure) const
{
    QBuffer buffer;
    // The data has to be set before the buffer is opened, as QBuffer ignores setData while open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readDevice(&buffer, failure);
}

} // namespace Velora
