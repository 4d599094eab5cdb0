#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Velora {

// The program's folders for a bench that runs it in a child process: a data root and the XDG
// folders in a temporary folder, and the clips it is given. Made before the QApplication, so
// that the standard paths point into it.
class BenchRoot
{
public:
    BenchRoot();

    QString filePath(const QString& name) const { return m_root.filePath(name); }
    // Messages below critical would drown the figures.
    static void quietenMessages();
    bool writeDataRoot();
    // A folder of `count` copies of one clip the ffmpeg tool makes from `arguments`; empty when
    // ffmpeg fails.
    QString makeClips(const QStringList& arguments, int count);

private:
    QTemporaryDir m_root;
};

} // namespace Velora
