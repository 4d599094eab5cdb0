#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Velora {
class SequenceItem;
}

namespace Velora::Test {

// Project documents as the writer makes them, and hand edits of them.
class ProjectFixtures
{
public:
    // A clip of a project and its trim points.
    struct Shot
    {
        QString clip;
        uint start;
        uint end;
    };

    // A project of the shots, the first one current, written as the program writes its files,
    // each clip's record holding only its path, name and id.
    static bool writeProject(const QString& path, const QList<Shot>& shots);
    // The shot list as a project file; the first clip is current. Empty when writing fails.
    static QByteArray projectOf(const QList<SequenceItem*>& items);
    static void deleteClips(const QList<SequenceItem*>& items);
    // The document with the occurrence-th match of from (counted from 0) replaced.
    static QByteArray replaced(QByteArray document, const QByteArray& from, const QByteArray& to,
                               int occurrence = 0);
};

} // namespace Velora::Test
