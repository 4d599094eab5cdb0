#pragma once

#include <QByteArray>
#include <QList>

namespace Velora {
class SequenceItem;
}

namespace Velora::Test {

// Project documents as the writer makes them, and hand edits of them.
class ProjectFixtures
{
public:
    // The shot list as a project file; the first clip is current. Empty when writing fails.
    static QByteArray projectOf(const QList<SequenceItem*>& items);
    static void deleteClips(const QList<SequenceItem*>& items);
    // The document with the occurrence-th match of from (counted from 0) replaced.
    static QByteArray replaced(QByteArray document, const QByteArray& from, const QByteArray& to,
                               int occurrence = 0);
};

} // namespace Velora::Test
