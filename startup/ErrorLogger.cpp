/*
 * Catches the process's Qt messages, appends them to a log file, and shows critical and fatal ones
 * in a dialog. instance() builds the dialog, whose constructor fixes the log path and writes the
 * header, and then installs handleMessage. From there a message goes to appendLine, and a serious
 * one on through showMessage into m_queue; done() takes the next from that queue when the user
 * closes the current one. Other threads reach the dialog by a queued call, while a mutex guards
 * the log file.
 */
#include "startup/ErrorLogger.h"

#include "startup/ErrorLoggerTextView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace Velora {

namespace {
// Null before instance() has run and again once the destructor has withdrawn the dialog;
// handleMessage drops messages while it is null.
std::atomic<ErrorLogger*> s_instance{nullptr};
// Never reset once set: later messages are logged but not shown, and closing the last shown one
// ends the process.
std::atomic<bool> s_fatalSeen{false};
QString s_logFilePath;

// Messages are rich text; a plain line break of the message must still show as one.
QString dialogText(const QString& title, const QString& message)
{
    QString text = message;
    // CRLF goes first; replacing the bare line feed first would leave a stray carriage return
    // before each break.
    text.replace(QLatin1String("\r\n"), QLatin1String("<br />"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br />"));
    // The message is appended after arg() has run, so a "%1" inside it stays as written. With
    // title T, "a\nb" becomes "<p><b>T</b></p>a<br />b".
    return QStringLiteral("<p><b>%1</b></p>").arg(title) + text;
}
} // namespace

ErrorLogger* ErrorLogger::instance()
{
    ErrorLogger* logger = s_instance.load();
    if (logger)
        return logger;
    logger = new ErrorLogger();
    // Published before the handler is installed, since handleMessage looks the dialog up here. The
    // post routine deletes it when the application object is destroyed.
    s_instance.store(logger);
    qAddPostRoutine(&ErrorLogger::deleteInstance);
    logger->setWindowTitle(QCoreApplication::applicationName());
    logger->m_previousHandler = qInstallMessageHandler(&ErrorLogger::handleMessage);
    return logger;
}

QString ErrorLogger::logFilePath()
{
    return s_logFilePath;
}

void ErrorLogger::waitUntilRead()
{
    ErrorLogger* logger = s_instance.load();
    if (!logger)
        return;
    // Messages of other threads come through the event queue.
    QCoreApplication::sendPostedEvents(logger, QEvent::MetaCall);
    // Nothing shown and nothing queued means nobody would emit finished(), and the loop below
    // would never end.
    if (!logger->isVisible() && logger->m_queue.isEmpty())
        return;
    QEventLoop loop;
    // done() emits finished() only after the queue has run empty, so one quit covers all the
    // messages held.
    connect(logger, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void ErrorLogger::deleteInstance()
{
    delete s_instance.load();
}

ErrorLogger::ErrorLogger() : QDialog(nullptr)
{
    m_okButton = new QPushButton(tr("&OK"), this);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    m_textView = new ErrorLoggerTextView(this);
    m_iconLabel = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconLabel->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    m_iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_textView, 0, 1);
    grid->addWidget(m_okButton, 2, 0, 1, 2, Qt::AlignHCenter);
    grid->setColumnStretch(1, 42);
    grid->setRowStretch(0, 42);
    m_okButton->setFocus();

    const QString dataLocation = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    const QString logsFolder = dataLocation + QStringLiteral("/logs");
    // If the folder cannot be made, opening the log fails later and appendLine drops its lines
    // silently.
    QDir().mkpath(logsFolder);
    s_logFilePath = logsFolder + QStringLiteral("/velora_desk") + QStringLiteral("_") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-hh.mm")) +
                    QStringLiteral(".log");
    // Needs s_logFilePath, which appendLine opens.
    writeHeader();
    setModal(true);
}

ErrorLogger::~ErrorLogger()
{
    ErrorLogger* self = this;
    // Only the published dialog undoes the handler. Clearing the pointer first makes handleMessage
    // return early from here on.
    if (s_instance.compare_exchange_strong(self, nullptr)) {
        // Qt tells the current handler only by replacing it. If somebody installed another one
        // after this class did, it is put back at once.
        const QtMessageHandler current = qInstallMessageHandler(m_previousHandler);
        if (current != &ErrorLogger::handleMessage)
            qInstallMessageHandler(current);
    }
}

void ErrorLogger::writeHeader()
{
    const QStringList lines = {
        QStringLiteral("Host current date and time:"),
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")),
        QStringLiteral("Host System Informations:"),
        QStringLiteral("Qt version builded:"),
        QStringLiteral("  ABI string: ") + QSysInfo::buildAbi(),
        QStringLiteral("Current system:"),
        QStringLiteral("  Kernel:     ") + QSysInfo::kernelType(),
        QStringLiteral("  CPU Arch:   ") + QSysInfo::currentCpuArchitecture(),
        QStringLiteral("  OS Name:    ") + QSysInfo::productType(),
        QStringLiteral("  OS Version: ") + QSysInfo::productVersion(),
        QStringLiteral("  App Version:") + QCoreApplication::applicationVersion(),
        QStringLiteral("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-"),
    };
    // Appended, so a second run within the same minute keeps the first run's lines.
    appendLine(lines.join(QLatin1Char('\n')));
}

void ErrorLogger::appendLine(const QString& line)
{
    // The handler runs in whichever thread logs, so lines of several threads meet here. The file
    // is opened and closed for each line, so earlier lines are already handed to the system if the
    // process dies.
    QMutexLocker lock(&m_fileMutex);
    QFile file(s_logFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(line.toUtf8());
    file.write("\n");
    file.close();
}

void ErrorLogger::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    ErrorLogger* logger = s_instance.load();
    if (!logger)
        return;
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    const QString function = QString::fromUtf8(context.function);
    const QString file = QString::fromUtf8(context.file);
    // Gives for example "12:00:01 [W]: (a.cpp:12, f): text". All six values go into one arg()
    // call, so a "%1" in the text is not taken for a placeholder.
    const QString located = QStringLiteral("%1 [%2]: (%3:%4, %5): %6");
    QString line;
    QString title;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        line = QStringLiteral("%1 [D]: (%2): %3").arg(time, function, text);
        break;
    case QtWarningMsg:
        line = located.arg(time, QStringLiteral("W"), file, QString::number(context.line), function, text);
        break;
    case QtCriticalMsg:
        line = located.arg(time, QStringLiteral("C"), file, QString::number(context.line), function, text);
        title = tr("Critical Error:");
        break;
    case QtFatalMsg:
        line = located.arg(time, QStringLiteral("F"), file, QString::number(context.line), function, text);
        title = tr("Fatal Error:");
        break;
    }
    logger->appendLine(line);
    // Only critical and fatal messages get a title; the others end here, in the log alone.
    if (title.isEmpty())
        return;

    // On the GUI thread this delivers showMessage calls already posted by other threads, so they
    // are queued ahead of this message.
    QCoreApplication::processEvents();
    const QString message = dialogText(title, text);
    if (!s_fatalSeen.load()) {
        // Widgets may be touched only on the GUI thread; any other thread posts the call to the
        // dialog's thread and does not wait for it.
        if (qApp && QThread::currentThread() == qApp->thread())
            logger->showMessage(message);
        else
            QMetaObject::invokeMethod(logger, "showMessage", Qt::QueuedConnection, Q_ARG(QString, message));
    }
    // Set after the message was handed on, otherwise the check above would suppress the fatal
    // message itself.
    if (type == QtFatalMsg)
        s_fatalSeen.store(true);
}

void ErrorLogger::showMessage(QString message)
{
    showMessage(message, QString());
}

void ErrorLogger::showMessage(QString message, QString type)
{
    m_queue.append(qMakePair(message, type));
    // While the dialog is visible the message just waits in the queue, and done() fetches it
    // later.
    if (!isVisible() && showNextMessage()) {
        show();
        activateWindow();
        raise();
        QCoreApplication::processEvents();
    }
}

// Takes messages in order of arrival and skips empty ones; false means that the queue is used up
// and nothing was changed in the view.
bool ErrorLogger::showNextMessage()
{
    while (!m_queue.isEmpty()) {
        const QPair<QString, QString> next = m_queue.takeFirst();
        if (next.first.isEmpty())
            continue;
        m_textView->setHtml(next.first);
        m_currentMessage = next.first;
        m_currentType = next.second;
        return true;
    }
    return false;
}

// The OK button arrives here through accept(). With three messages, the first two clicks only swap
// the text and the third closes the dialog.
void ErrorLogger::done(int result)
{
    m_currentMessage.clear();
    m_currentType.clear();
    if (showNextMessage())
        return;
    QDialog::done(result);
    if (this == s_instance.load() && s_fatalSeen.load())
        std::exit(1);
}

void ErrorLogger::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_okButton->setText(tr("&OK"));
    QDialog::changeEvent(event);
}

} // namespace Velora
