#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

namespace Velora {

// Decodes pictures from outside bytes at a bounded cost: only the one format the file format
// writes (no sniffing of what the bytes claim to be), and only once the header shows a picture
// within the given size. Files are read only when they are regular files below a byte limit
// (BoundedFile), so a FIFO or a device never blocks the caller. A null image is answered with
// *failure, when given, saying what is wrong with the bytes.
class BoundedImageReader
{
public:
    BoundedImageReader(const char* format, const QSize& largest);

    QImage readFile(const QString& path, qint64 largestBytes, QString* failure = nullptr) const;
    QImage readDevice(QIODevice* device, QString* failure = nullptr) const;
    QImage readBytes(const QByteArray& bytes, QString* failure = nullptr) const;

private:
    QByteArray m_format;
    QSize m_largest;
};

} // namespace Velora
