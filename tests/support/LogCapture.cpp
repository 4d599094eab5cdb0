/*
 * Hooks into Qt's process-wide message handler for the lifetime of one object. The handler is a
 * static function, so it finds the object through s_current, and s_mutex guards that pointer and
 * the message list.
 */
#include "tests/support/LogCapture.h"

#include <QMutexLocker>

namespace Velora::Test {

LogCapture* LogCapture::s_current = nullptr;
QMutex LogCapture::s_mutex;

LogCapture::LogCapture()
{
    QMutexLocker lock(&s_mutex);
    s_current = this;
    // Installed under the lock, so a message from another thread waits until m_previous is set.
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&s_mutex);
    s_current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s_mutex);
        // A call already under way when the destructor clears s_current ends here.
        if (!s_current)
            return;
        s_current->m_messages.append(message);
        previous = s_current->m_previous;
    }
    // Passed on after unlocking, so a slow handler does not block other threads' messages.
    if (previous)
        previous(type, context, message);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&s_mutex);
    return m_messages;
}

int LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&s_mutex);
    int found = 0;
    for (const QString& message : m_messages)
        found += message.contains(text) ? 1 : 0;
    return found;
}

void LogCapture::clear()
{
    QMutexLocker lock(&s_mutex);
    m_messages.clear();
}

} // namespace Velora::Test
