/*
 * Checks how messages sent through Qt's logging calls reach the log file and, when critical, a
 * dialog that shows them one after another. All tests share the one ErrorLogger and its one log,
 * which keeps growing, so they look at the last lines of the file and leave the dialog closed for
 * the next test. The setup must plant a log of the same minute before the logger is first asked
 * for, since its name and its surviving first line are checked afterwards.
 */
#include "startup/ErrorLogger.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

using namespace Velora;

namespace {

// Reads the whole log anew on each call. Empty lines are dropped, so positions count only lines
// with text, and a message with a line break takes two of them. A log that cannot be opened gives
// an empty list.
QStringList logLines()
{
    QFile file(ErrorLogger::logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The text without its markup, so a message given as HTML compares by what the user reads.
QString shownText(ErrorLogger* logger)
{
    return logger->findChild<QTextBrowser*>()->toPlainText();
}

// A function outside any class, in an unnamed namespace, so that its signature in the log can be
// checked too.
void logDebugLine()
{
    qDebug() << "a debug line";
}

// Answers the dialog as soon as it shows, as a user's key or close button can while the logger is
// still running the events of its showing.
class AnswerOnShow : public QObject
{
public:
    // The rejection is queued, not called, so it runs when events are next handled and not inside
    // the Show event itself. Returning false lets the dialog receive the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(watched, "reject", Qt::QueuedConnection);
        return false;
    }
};

} // namespace

class TestErrorLogger : public QObject
{
    Q_OBJECT
private:
    // The shared instance, fetched once in initTestCase() and not deleted here.
    ErrorLogger* m_logger = nullptr;
    // Path of the planted log; the logger is expected to choose the very same one.
    QString m_earlierRun;

    // Ending one message brings up the next that waits, so a single done() is not enough: the loop
    // runs until the queue is empty and the dialog stays hidden.
    void closeAll()
    {
        while (m_logger->isVisible())
            m_logger->done(QDialog::Accepted);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Name and version come first: the name is part of the AppDataLocation path asked for
        // below, and the version is printed in the log's header.
        QCoreApplication::setApplicationName("Velora");
        QCoreApplication::setApplicationVersion("1.02.30");
        // A log of the same minute from an earlier run must survive this run's header.
        if (QTime::currentTime().second() >= 57)
            QTest::qWait(4000);
        const QString folder =
            QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + "/logs";
        QDir().mkpath(folder);
        // The name holds the minute, so this and the logger's start must fall into the same one.
        // That is what the wait above is for: begun at second 57, it goes on at about second 1 of
        // the next minute; at second 56 at least three seconds are left.
        m_earlierRun =
            folder + "/velora_desk_" + QDateTime::currentDateTime().toString("yyyy.MM.dd-hh.mm") + ".log";
        QFile earlier(m_earlierRun);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\n");
        earlier.close();
        m_logger = ErrorLogger::instance();
        QCOMPARE(ErrorLogger::instance(), m_logger);
    }

    // The planted line comes first and the header's twelve lines follow it, which makes the 13
    // asked for. That check also guards the at() calls, which must not go past the end. The labels
    // are compared letter by letter, spelling included.
    void logFileNameAndHeader()
    {
        QCOMPARE(ErrorLogger::logFilePath(), m_earlierRun);
        const QStringList lines = logLines();
        QVERIFY(lines.size() >= 13);
        QCOMPARE(lines.at(0), QStringLiteral("earlier run"));
        QCOMPARE(lines.at(1), QStringLiteral("Host current date and time:"));
        QVERIFY(QDateTime::fromString(lines.at(2), "yyyy.MM.dd hh:mm:ss").isValid());
        QCOMPARE(lines.at(3), QStringLiteral("Host System Informations:"));
        QCOMPARE(lines.at(4), QStringLiteral("Qt version builded:"));
        QCOMPARE(lines.at(5), "  ABI string: " + QSysInfo::buildAbi());
        QCOMPARE(lines.at(6), QStringLiteral("Current system:"));
        QCOMPARE(lines.at(7), "  Kernel:     " + QSysInfo::kernelType());
        QCOMPARE(lines.at(8), "  CPU Arch:   " + QSysInfo::currentCpuArchitecture());
        QCOMPARE(lines.at(9), "  OS Name:    " + QSysInfo::productType());
        QCOMPARE(lines.at(10), "  OS Version: " + QSysInfo::productVersion());
        QCOMPARE(lines.at(11), QStringLiteral("  App Version:1.02.30"));
        QCOMPARE(lines.at(12), QStringLiteral("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-"));
        // The header is written once per run, however many messages follow.
        QCOMPARE(lines.count(QStringLiteral("Host current date and time:")), 1);
        QCOMPARE(m_logger->windowTitle(), QStringLiteral("Velora"));
    }

    void debugAndWarningLinesGoToTheLogOnly()
    {
        logDebugLine();
        qInfo("an info line");
        // Must stay directly above the qWarning() call, whose line number it works out.
        const int warningLine = __LINE__ + 1;
        qWarning("a warning %d", 7);
        QVERIFY(!m_logger->isVisible());
        const QStringList lines = logLines();
        // Compilers spell the unnamed namespace in two ways, and the pattern takes both. Three
        // messages were logged, so the debug line is third from the end, the info line second and
        // the warning last.
        const QRegularExpression debugLine(
            R"(^\d\d:\d\d:\d\d \[D\]: \(void (\{anonymous\}|\(anonymous namespace\))::logDebugLine\(\)\): a debug line$)");
        QVERIFY2(debugLine.match(lines.at(lines.size() - 3)).hasMatch(),
                 qPrintable(lines.at(lines.size() - 3)));
        QVERIFY(lines.at(lines.size() - 2)
                    .endsWith(
                        " [D]: (void TestErrorLogger::debugAndWarningLinesGoToTheLogOnly()): an info line"));
        const QString warning = lines.last();
        // Unlike debug and info lines, which share the tag [D], a warning also names its file and
        // line. These come from Qt's message context, which release builds leave empty unless
        // QT_MESSAGELOGCONTEXT is defined.
        const QRegularExpression warningFormat(
            QStringLiteral(R"(^\d\d:\d\d:\d\d \[W\]: \((.+):(\d+), (.+)\): a warning 7$)"));
        const QRegularExpressionMatch match = warningFormat.match(warning);
        QVERIFY2(match.hasMatch(), qPrintable(warning));
        QVERIFY(match.captured(1).endsWith("tst_errorlogger.cpp"));
        QCOMPARE(match.captured(2).toInt(), warningLine);
        QCOMPARE(match.captured(3),
                 QStringLiteral("void TestErrorLogger::debugAndWarningLinesGoToTheLogOnly()"));
    }

    // qCritical() returns while the dialog is open, so the second message can arrive during the
    // first. It waits in the queue, and the pending count of 1 leaves out the message on show, but
    // it is in the log at once.
    void criticalMessagesQueueOneAtATime()
    {
        qCritical("first problem");
        qCritical("second problem");
        QVERIFY(m_logger->isVisible());
        QCOMPARE(shownText(m_logger), QStringLiteral("Critical Error:\nfirst problem"));
        QCOMPARE(m_logger->pendingMessageCount(), 1);
        QVERIFY(logLines().last().contains(" [C]: ("));
        QVERIFY(logLines().last().endsWith("): second problem"));

        m_logger->findChild<QPushButton*>()->click();
        QVERIFY(m_logger->isVisible());
        QCOMPARE(shownText(m_logger), QStringLiteral("Critical Error:\nsecond problem"));
        m_logger->findChild<QPushButton*>()->click();
        QVERIFY(!m_logger->isVisible());
        QVERIFY(m_logger->currentMessage().isEmpty());
    }

    // Both ways of dismissing the dialog must move the queue on: Escape brings up the second
    // message, and closing the window ends the last.
    void escapeAndCloseActLikeOk()
    {
        qCritical("one");
        qCritical("two");
        QTest::keyClick(m_logger, Qt::Key_Escape);
        QCOMPARE(shownText(m_logger), QStringLiteral("Critical Error:\ntwo"));
        m_logger->close();
        QVERIFY(!m_logger->isVisible());
    }

    // waitUntilRead() must return when the dialog was answered before the wait began, since no
    // further answer will come to end it.
    void anAnswerWhileTheDialogOpensEndsTheWait()
    {
        AnswerOnShow answer;
        m_logger->installEventFilter(&answer);
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        // A way out if the wait hangs: after EventWaitMs it emits finished() itself, so the test
        // can fail through timedOut instead of standing still.
        connect(&guard, &QTimer::timeout, m_logger, [this, &timedOut] {
            timedOut = true;
            emit m_logger->finished(QDialog::Rejected);
        });
        guard.start(Velora::Test::EventWaitMs);
        qCritical("answered at once");
        // Makes sure the case is really met: the queued rejection has to run while qCritical() is
        // still showing the dialog.
        QVERIFY2(!m_logger->isVisible(), "the answer came after the showing, not during it");
        ErrorLogger::waitUntilRead();
        m_logger->removeEventFilter(&answer);
        QVERIFY(!timedOut);
        QVERIFY(!m_logger->isVisible());
    }

    void lineBreaksShowAndTextIsNotAFormat()
    {
        qCritical("%s", "Installation Corrupted...\nPlease reinstall Velora.");
        QCOMPARE(shownText(m_logger),
                 QStringLiteral("Critical Error:\nInstallation Corrupted...\nPlease reinstall Velora."));
        closeAll();
        // The log keeps the plain text.
        const QStringList lines = logLines();
        // Only the first line of a message carries the time and tag; the second stands in the log
        // as it was written.
        QVERIFY(lines.at(lines.size() - 2).endsWith("): Installation Corrupted..."));
        QCOMPARE(lines.last(), QStringLiteral("Please reinstall Velora."));

        // Both kinds of placeholder, %1 as in QString::arg() and %s as in printf, must come
        // through unchanged in the dialog and in the log.
        qCritical("%s", "100%1 done %2 %s");
        QCOMPARE(shownText(m_logger), QStringLiteral("Critical Error:\n100%1 done %2 %s"));
        QVERIFY(logLines().last().endsWith("): 100%1 done %2 %s"));
        closeAll();
    }

    // An empty message neither opens the dialog nor takes a place in the queue: the one that
    // follows it is shown at once.
    void emptyMessagesAreSkipped()
    {
        m_logger->showMessage(QString());
        QVERIFY(!m_logger->isVisible());
        m_logger->showMessage(QString(), "info");
        m_logger->showMessage("<p>shown</p>", "info");
        QVERIFY(m_logger->isVisible());
        QCOMPARE(shownText(m_logger), QStringLiteral("shown"));
        closeAll();
    }

    // wait() blocks the main thread without running its events, so the log line, checked right
    // after it, was written without them. The dialog needs the main thread and appears only once
    // waitFor() lets events run.
    void criticalFromAWorkerThreadArrivesQueued()
    {
        QThread* worker = QThread::create([] { qCritical("from a worker"); });
        worker->start();
        QVERIFY(worker->wait(Velora::Test::EventWaitMs));
        // Allowed only because wait() has confirmed the end of the thread; a QThread must not be
        // deleted while it runs.
        delete worker;
        QVERIFY(logLines().last().endsWith("): from a worker"));
        QVERIFY2(Velora::Test::waitFor([&] { return m_logger->isVisible(); }, Velora::Test::EventWaitMs),
                 Velora::Test::waited("m_logger->isVisible()", Velora::Test::EventWaitMs));
        QCOMPARE(shownText(m_logger), QStringLiteral("Critical Error:\nfrom a worker"));
        closeAll();
    }

    // The label is spoiled first, so that finding "&OK" again proves the event set it. sendEvent()
    // delivers directly, so no wait is needed.
    void languageChangeRelabelsOk()
    {
        auto* ok = m_logger->findChild<QPushButton*>();
        ok->setText("x");
        QEvent event(QEvent::LanguageChange);
        QApplication::sendEvent(m_logger, &event);
        QCOMPARE(ok->text(), QStringLiteral("&OK"));
    }
};

QTEST_MAIN(TestErrorLogger)
#include "tst_errorlogger.moc"
