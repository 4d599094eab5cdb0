#include "records/CheckedSaveFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Velora {

CheckedSaveFile::CheckedSaveFile(const QString& path) : QSaveFile(path) {}

bool CheckedSaveFile::open(OpenMode mode)
{
    const QFileInfo target(fileName());
    removeStaleTemporaries(target.absoluteDir(), target.fileName());
    if (QSaveFile::open(mode))
        return true;
    m_failure = errorString();
    return false;
}

bool CheckedSaveFile::commitChecked()
{
    if (!isOpen()) {
        m_failure = errorString();
        return false;
    }
    // Any write that failed, the buffered ones written now included, leaves its error.
    if (!flush() || error() != NoError) {
        const char* unwritten = QT_TRANSLATE_NOOP("CheckedSaveFile", "The file could not be written");
        m_failure =
            error() != NoError ? errorString() : QCoreApplication::translate("CheckedSaveFile", unwritten);
        // Marks the file failed, so commit() throws it away.
        cancelWriting();
        commit();
        return false;
    }
    if (commit())
        return true;
    m_failure = errorString();
    return false;
}

int CheckedSaveFile::removeStaleTemporaries(const QDir& dir, const QString& namePattern)
{
    // QSaveFile names its temporary file after the target with six random letters or digits
    // appended. A word or a number there ("project.vlpf.backup") is the user's, not ours.
    static const QRegularExpression suffix(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    static const QRegularExpression wordOrNumber(QStringLiteral("\\.([a-z]{6}|[0-9]{6})$"));
    int removed = 0;
    const QStringList names = dir.entryList({namePattern + QStringLiteral(".??????")},
                                            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!suffix.match(name).hasMatch() || wordOrNumber.match(name).hasMatch() ||
            !QFileInfo(dir.filePath(name)).isFile())
            continue;
        if (QFile::remove(dir.filePath(name))) {
            qInfo().noquote() << "Removed the temporary file a stopped save left:" << dir.filePath(name);
            ++removed;
        }
    }
    return removed;
}

} // namespace Velora
