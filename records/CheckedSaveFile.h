#pragma once

#include <QFile>

class QDir;

namespace Velora {

// A file that replaces its target only whole, and only with every byte written. The new content
// goes into an unnamed file in the target's folder, which a killed save leaves nowhere; on commit
// it is flushed, checked and synced, then given the target's name (through a temporary name of
// our own when the target exists, since a link cannot replace a file). Where the file system has
// no unnamed files, the temporary name holds the file while it is written.
//
// Temporary names are OwnTemporaryName's, with its save mark: nothing else in the folder is ever
// removed, and a stale one only once its process has ended. QSaveFile names its temporaries
// "<target>.XXXXXX", which cannot be told from the user's own files.
class CheckedSaveFile : public QFile
{
public:
    explicit CheckedSaveFile(const QString& path);
    ~CheckedSaveFile() override;

    // Opens for writing only (symbolic links followed to the file they name), after removing the
    // temporaries that killed saves of the same target left.
    bool open(OpenMode mode) override;
    // Replaces the target with what was written. On any failure the new file is discarded, the
    // target stays as it was and failure() says why.
    bool commitChecked();
    // Throws away what was written; the target stays as it was.
    void close() override;
    // Why the open or the commit failed, in the system's words.
    QString failure() const { return m_failure; }

    // Removes, in dir, the temporaries that killed saves of files matching namePattern (a
    // wildcard) left: regular files of our temporary names whose process has ended. Answers how
    // many went.
    static int removeStaleTemporaries(const QDir& dir, const QString& namePattern);

private:
    // The folder's path and the target's name in it.
    QString folderPath() const;
    QString newTemporaryPath() const;
    bool openUnnamed(int permissions);
    bool openNamed(int permissions);
    // Gives the written file the target's name.
    bool swapIn();
    void discard();
    void fail(const QString& reason);
    // A failure to make or name a file in the folder: with a permission refused, the folder is
    // what the user has to change, not the file.
    void failInFolder(int error);

    QString m_target;
    // The temporary file's path while it has one.
    QString m_temporary;
    QString m_failure;
};

} // namespace Velora
