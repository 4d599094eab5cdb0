#pragma once

#include <QSaveFile>

class QDir;

namespace Velora {

// A QSaveFile that replaces its target only with a file that holds every byte written. Qt's own
// commit() writes the last buffered bytes while it closes and ignores a failure there, so on a
// full disk it would rename an empty or truncated file over the target.
class CheckedSaveFile : public QSaveFile
{
public:
    explicit CheckedSaveFile(const QString& path);

    // Also removes the temporary files a killed save of the same target left behind.
    bool open(OpenMode mode) override;
    // Flushes, checks that the file holds what was written, then swaps it in; on any failure the
    // new file is discarded, the target stays as it was and failure() says why.
    bool commitChecked();
    // Why the open or the commit failed, in the system's words.
    QString failure() const { return m_failure; }

    // Removes, in dir, the regular files a killed save of a file matching namePattern left behind
    // ("<name>.XXXXXX"); answers how many went.
    static int removeStaleTemporaries(const QDir& dir, const QString& namePattern);

private:
    QString m_failure;
};

} // namespace Velora
