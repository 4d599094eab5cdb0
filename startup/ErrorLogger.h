#pragma once

#include <QDialog>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

class QLabel;
class QPushButton;
class ErrorLoggerTextView;

namespace Velora {

// The single message handler of the process: one log-file line per message, and critical and
// fatal messages queued in a modal dialog that shows them one at a time.
class ErrorLogger : public QDialog
{
    Q_OBJECT
public:
    static ErrorLogger* instance();
    // The run's log file; fixed before the handler is installed.
    static QString logFilePath();

    ~ErrorLogger() override;

    // Waits, in an event loop of its own, until the user has read every message the dialog shows
    // or holds (at exit, so that no message dies with the process); at once without a dialog.
    static void waitUntilRead();

    QString currentMessage() const { return m_currentMessage; }
    int pendingMessageCount() const { return m_queue.size(); }

public Q_SLOTS:
    void showMessage(QString message);
    void showMessage(QString message, QString type);
    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    ErrorLogger();

    static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static void deleteInstance();
    void writeHeader();
    void appendLine(const QString& line);
    bool showNextMessage();

    QPushButton* m_okButton = nullptr;
    ErrorLoggerTextView* m_textView = nullptr;
    QLabel* m_iconLabel = nullptr;
    QList<QPair<QString, QString>> m_queue;
    QString m_currentMessage;
    QString m_currentType;
    QMutex m_fileMutex;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace Velora
