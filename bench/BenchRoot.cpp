/*
 * Redirects the program's folders through environment variables, which child processes started
 * later inherit. The constructor sets them; the data root and the clips are then written below the
 * same temporary folder, which is removed with the object.
 */
#include "bench/BenchRoot.h"

#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace Velora {

namespace {

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

BenchRoot::BenchRoot()
{
    qputenv("PROGRAMDATA", QFile::encodeName(filePath(QStringLiteral("programdata"))));
    // Each folder is named after its variable, so XDG_CACHE_HOME points to a folder of that name
    // under the root.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(filePath(QString::fromLatin1(variable))));
}

void BenchRoot::quietenMessages()
{
    qInstallMessageHandler(quietMessages);
}

bool BenchRoot::writeDataRoot()
{
    return DataRootGenerator(filePath(QStringLiteral("programdata"))).writeAll();
}

// A count of 3 gives clip000, clip001 and clip002; a count of 0 or 1 still leaves the first clip.
QString BenchRoot::makeClips(const QStringList& arguments, int count)
{
    const QString clips = filePath(QStringLiteral("clips"));
    QDir().mkpath(clips);
    const QString first = clips + QStringLiteral("/clip000.mp4");
    if (QProcess::execute("ffmpeg", QStringList{"-v", "error"} + arguments + QStringList{"-y", first}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return QString();
    }
    // Each copy is a new file to the metadata service, which keys its records by path.
    for (int i = 1; i < count; ++i)
        QFile::copy(first, QStringLiteral("%1/clip%2.mp4").arg(clips).arg(i, 3, 10, QLatin1Char('0')));
    return clips;
}

} // namespace Velora
