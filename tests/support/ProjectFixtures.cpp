#include "tests/support/ProjectFixtures.h"

#include "model/BaseTask.h"
#include "model/ProjectFileWriter.h"

#include <QBuffer>

namespace Velora::Test {

QByteArray ProjectFixtures::projectOf(const QList<SequenceItem*>& items)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ProjectFileWriter writer(false, &items, items.value(0));
    return writer.writeToXML(&buffer) ? buffer.data() : QByteArray();
}

void ProjectFixtures::deleteClips(const QList<SequenceItem*>& items)
{
    for (SequenceItem* item : items)
        BaseTask::SequenceItemDeleter()(item);
}

QByteArray ProjectFixtures::replaced(QByteArray document, const QByteArray& from, const QByteArray& to,
                                     int occurrence)
{
    int at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = document.indexOf(from, at + 1);
    return at < 0 ? document : document.replace(at, from.size(), to);
}

} // namespace Velora::Test
