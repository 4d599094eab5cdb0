#pragma once

#include <QObject>
#include <QStringList>

namespace Velora::Test {

// Records the names of every signal an object's class declares, in the order they arrive here
// (queued when the object emits on another thread).
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SignalRecorder(QObject* source);

    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }

private Q_SLOTS:
    void record();

private:
    QStringList m_names;
};

} // namespace Velora::Test
