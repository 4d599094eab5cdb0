#pragma once

#include <QFile>
#include <QString>

namespace Velora {

// A file from outside opened for reading at a bounded cost: only a regular file (symbolic links
// followed), and only when it is no larger than its format can hold. The open never blocks (a
// FIFO is opened without waiting for a writer, then refused; a file under a lease is waited for
// until its holder lets go, as a blocking open would), and a device, a folder or a file that would
// take more memory than any valid one is refused before a byte is read.
class BoundedFile
{
public:
    // False with failure() saying why.
    bool open(const QString& path, qint64 largestBytes);
    // The open file, for readers that stream.
    QFile& file() { return m_file; }
    // Reads the whole open file; false with failure() when it could not be read whole or grew
    // past the bound meanwhile.
    bool readAll(QByteArray* bytes);
    // Why the open or the read failed, in words for the user.
    const QString& failure() const { return m_failure; }

    // Opens and reads a whole file; false with *failure saying why.
    static bool read(const QString& path, qint64 largestBytes, QByteArray* bytes, QString* failure = nullptr);

private:
    bool fail(const QString& reason);

    QFile m_file;
    qint64 m_largest = 0;
    qint64 m_size = 0;
    QString m_failure;
};

} // namespace Velora
