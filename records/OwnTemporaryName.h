#pragma once

#include <QString>

#include <functional>

namespace Velora {

// The names of the temporary files and folders the program writes beside a target before the
// target takes their content: "<target's name><mark><process id>-<six letters or digits>". A
// user's own file is not named so (a mark of ours, a process id, a random part), so a clean-up
// can remove exactly these, and only once the process that made one has ended.
class OwnTemporaryName
{
public:
    // The marks: a save's temporary file, and a render's movie or image-sequence folder.
    static const QString SaveMark;
    static const QString RenderMark;

    // A new path beside the target, for a temporary of it with the mark.
    static QString pathFor(const QString& targetPath, const QString& mark);
    // The part of the target's name that its temporaries start with: all of it unless the
    // whole would not fit a file name.
    static QString prefixFor(const QString& targetName, const QString& mark);
    // Whether a name in a folder is a temporary with the mark whose process has ended; *target
    // gets the name of the target it was made for (as far as it was kept).
    static bool isStale(const QString& name, const QString& mark, QString* target = nullptr);
    // The wildcard that lists a folder's temporaries of the mark, for targets matching the
    // wildcard targetPattern.
    static QString listPattern(const QString& mark, const QString& targetPattern = QStringLiteral("*"));

    // Removes, in folder, the temporaries of the mark that are ours and stale: named so, for a
    // target forTarget takes, made by a process that has ended, and owned by the user we run as
    // (in a folder others write to, a dead process of another user left its own). A regular file
    // goes; a folder only through removeFolder (given its path and its target's name), which
    // answers whether it went; nothing else is touched. Answers how many went.
    static int
    removeStale(const QString& folder, const QString& mark,
                const std::function<bool(const QString& target)>& forTarget,
                const std::function<bool(const QString& path, const QString& target)>& removeFolder = {});
};

} // namespace Velora
