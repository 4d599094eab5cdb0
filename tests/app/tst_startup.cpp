// Starts the real program under the test's X display and drives it from outside.
#include "tests/support/TestEnvironment.h"
#include "tests/support/X11Windows.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Velora::Test;

namespace {

struct Seen
{
    X11Window dialog;
    X11Window mainWindow;
    bool mainWindowEverMapped = false;
};

// Waits for a window of the given type titled "Velora", noting every window the program maps.
bool waitForWindow(QProcess& process, const QString& type, Seen& seen, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        for (const X11Window& window : X11Windows::viewable()) {
            if (window.name != QLatin1String("Velora"))
                continue;
            if (window.type == QLatin1String("NORMAL")) {
                seen.mainWindowEverMapped = true;
                seen.mainWindow = window;
            } else if (window.type == QLatin1String("DIALOG")) {
                seen.dialog = window;
            }
            if (window.type == type)
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// The dialog's window may be replaced while it settles, so it is looked up again on each try.
void closeWith(const QString& method)
{
    bool done = false;
    for (int attempt = 0; attempt < 30 && !done; ++attempt) {
        for (const X11Window& window : X11Windows::viewable()) {
            if (window.name != QLatin1String("Velora") || window.type != QLatin1String("DIALOG"))
                continue;
            if (method == QLatin1String("close button")) {
                done = X11Windows::requestClose(window.id);
            } else if (QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window.id)}) ==
                       0) {
                const QString key = method == QLatin1String("OK")      ? "alt+o"
                                    : method == QLatin1String("Enter") ? "Return"
                                                                       : "Escape";
                done = QProcess::execute("xdotool", {"key", "--clearmodifiers", key}) == 0;
            }
            break;
        }
        if (!done)
            QTest::qWait(100);
    }
    QVERIFY(done);
}

QString readLog()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velora/logs";
    QString text;
    QDirIterator it(folder, {"velora_desk_*.log"}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QString program()
{
    return TestEnvironment::buildProgram("app/Velora");
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QDir(TestEnvironment::programDataFolder()).removeRecursively();
        QDir().mkpath(TestEnvironment::programDataFolder());
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velora")
            .removeRecursively();
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("withDataRoot");
        QTest::addColumn<QStringList>("glOverrides");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("message");
        const QString installation = "Installation Corrupted...";
        const QString host = "Your computer does not meet the minimum requirements.";
        for (const char* name : {"OK", "Enter", "Escape", "close button"}) {
            const QString method = QString::fromLatin1(name);
            QTest::addRow("empty data root, %s", qPrintable(method))
                << false << QStringList() << method << installation;
            QTest::addRow("OpenGL 3.3, %s", qPrintable(method))
                << true << QStringList{"MESA_GL_VERSION_OVERRIDE=3.3"} << method << host;
        }
        // The grading shaders need explicit uniform locations: a 4.0 driver without them would
        // start and show a black picture.
        QTest::addRow("OpenGL 4.0 without explicit uniform locations, OK")
            << true
            << QStringList{"MESA_GL_VERSION_OVERRIDE=4.0",
                           "MESA_EXTENSION_OVERRIDE=-GL_ARB_explicit_uniform_location"}
            << "OK" << host;
    }
    void refusals()
    {
        QFETCH(bool, withDataRoot);
        QFETCH(QStringList, glOverrides);
        QFETCH(QString, method);
        QFETCH(QString, message);
        if (withDataRoot)
            QVERIFY(TestEnvironment::writeDataRoot());
        QProcess velora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& assignment : glOverrides)
            env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        velora.setProcessEnvironment(env);
        velora.start(program(), QStringList());
        QVERIFY(velora.waitForStarted());
        Seen seen;
        QVERIFY2(waitForWindow(velora, "DIALOG", seen), "the error dialog did not appear");
        QTest::qWait(200);
        closeWith(method);
        QVERIFY(velora.waitForFinished(15000));
        QCOMPARE(velora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velora.exitCode(), 255);
        QVERIFY(!seen.mainWindowEverMapped);
        QVERIFY(seen.dialog.geometry.width() < 1000);
        const QString log = readLog();
        QVERIFY2(log.contains("[C]: (") && log.contains("): " + message), qPrintable(log));
        if (message.startsWith("Installation"))
            QVERIFY(log.contains("Please reinstall Velora."));
    }

    void normalRunInstallsPresetsAndTearsDownInOrder()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QProcess velora;
        velora.start(program(), QStringList());
        QVERIFY(velora.waitForStarted());
        Seen seen;
        QVERIFY2(waitForWindow(velora, "NORMAL", seen), "the main window did not appear");
        QVERIFY(seen.dialog.id == 0);
        const QString presets = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                "/Velora/presets/examples.vlpreset";
        QVERIFY(QFile::exists(presets));
        QVERIFY(X11Windows::requestClose(seen.mainWindow.id));
        QVERIFY(velora.waitForFinished(15000));
        QCOMPARE(velora.exitCode(), 0);
        const QString log = readLog();
        int position = 0;
        for (const char* line :
             {"[D]: (int main(int, char**)): After Qt main loop", "After deletion of MainWindow",
              "After deletion of Controller", "After deletion of Model"}) {
            const int found = log.indexOf(QLatin1String(line), position);
            QVERIFY2(found > position, line);
            position = found;
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
