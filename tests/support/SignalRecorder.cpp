/*
 * Connects each signal of the source to one slot, which asks Qt who called it and notes the name.
 */
#include "tests/support/SignalRecorder.h"

#include <QMetaMethod>

namespace Velora::Test {

SignalRecorder::SignalRecorder(QObject* source)
{
    const QMetaObject* meta = source->metaObject();
    const int slot = metaObject()->indexOfSlot("record()");
    // Starting at methodOffset() leaves out inherited signals such as destroyed().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            QMetaObject::connect(source, i, this, slot);
    }
}

void SignalRecorder::record()
{
    m_names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
}

} // namespace Velora::Test
