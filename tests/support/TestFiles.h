#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QImage;

namespace Velora::Test {

// Reading and writing the real files a test leaves on disk.
class TestFiles
{
public:
    // Empty when the file cannot be read.
    static QByteArray contents(const QString& path);
    static bool write(const QString& path, const QByteArray& bytes);
    // Every name in the folder, hidden ones included.
    static QStringList entries(const QString& folder);
    // The bytes of a picture file of that format.
    static QByteArray encoded(const QImage& image, const char* format);
};

} // namespace Velora::Test
