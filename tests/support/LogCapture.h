#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace Velora::Test {

// Collects the messages logged (from any thread) while it lives, and passes them on.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    // Messages containing text.
    int count(const QString& text) const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static LogCapture* s_current;
    static QMutex s_mutex;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

} // namespace Velora::Test
