#pragma once

#include <QRegularExpression>
#include <QString>

namespace Velora {

// The output of one export while it is written: the movie file or the image-sequence folder under
// a temporary name of ours beside its final name, which it takes only once it is complete. A
// killed run leaves nothing under a final name, only temporaries, which the next run in that
// destination removes.
class PendingOutput
{
public:
    enum class Kind
    {
        Movie,
        Sequence,
    };

    PendingOutput() = default;
    // Throws away a temporary that was not published.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Makes the temporary beside the final path: a new empty file, or a new folder. ownFiles:
    // the names an export of a sequence writes, which alone it ever removes. False with the
    // system's reason.
    bool create(const QString& finalPath, Kind kind, const QRegularExpression& ownFiles = {});
    // Where the export writes: the temporary file, or the folder its pictures go into.
    const QString& path() const { return m_path; }
    const QString& finalPath() const { return m_finalPath; }
    const QString& failure() const { return m_failure; }

    // Gives the output its final name. A movie replaces a file there only when replace is set
    // (the user's overwriting), and never a folder; a sequence goes into a folder there, when
    // replace is set, file by file, the earlier export's files replaced and nothing else of the
    // folder touched. False, with the reason, when the output could not take its name; the
    // temporary is then still there for discard.
    bool publish(bool replace);
    // Removes the temporary: the movie file, or the sequence's files and its folder.
    void discard();

    // Removes, in the folder, what killed runs left: movie files and sequence folders of our
    // temporary names whose process has ended and that are the user's own (a folder only with the
    // pictures in it, and only when nothing else is). Answers how many went.
    static int removeStale(const QString& folder);

private:
    bool publishMovie(bool replace);
    bool publishSequence(bool replace);
    // Removes the sequence's own files in the folder; false when one cannot go.
    bool removeOwnFiles(const QString& folder);
    void fail(const QString& reason);

    Kind m_kind = Kind::Movie;
    QString m_path;
    QString m_finalPath;
    QRegularExpression m_ownFiles;
    QString m_failure;
};

} // namespace Velora
