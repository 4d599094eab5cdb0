// Starts the real program under the test's X display and drives it from outside.
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/X11Windows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace Velora::Test;

namespace {

// What waitForWindow() has noted of one run. Nothing resets it between calls, so a test that waits
// first for the main window and then for a dialog keeps both, and dialog.id still being 0 is read
// as no dialog having been noted.
struct Seen
{
    X11Window dialog;
    X11Window mainWindow;
    // Latches once a poll finds the main window, so it still counts if the window is gone by the
    // time the dialog is answered.
    bool mainWindowEverMapped = false;
};

// Waits for a window of the given type titled "Velora", noting every window the program maps.
bool waitForWindow(QProcess& process, const QString& type, Seen& seen)
{
    QElapsedTimer timer;
    timer.start();
    // The state check ends the wait as soon as the program dies, instead of sitting out the whole
    // timeout.
    while (timer.elapsed() < EventWaitMs && process.state() == QProcess::Running) {
        for (const X11Window& window : X11Windows::viewable()) {
            // The list covers the whole display, so windows of other programs are passed over by
            // title.
            if (window.name != QLatin1String("Velora"))
                continue;
            if (window.type == QLatin1String("NORMAL")) {
                seen.mainWindowEverMapped = true;
                seen.mainWindow = window;
            } else if (window.type == QLatin1String("DIALOG")) {
                seen.dialog = window;
            }
            // Tested only after the window has been recorded, so on true the caller can use its id
            // and geometry from seen.
            if (window.type == type)
                return true;
        }
        // Waiting here also runs the event loop, through which QProcess learns that the program
        // has ended.
        QTest::qWait(50);
    }
    return false;
}

// Closes the program's dialog and waits for the program's end. The dialog's window may be
// replaced while it settles, and a key it gets before it takes keys is lost: it is looked up and
// answered again each second until the program ends.
bool closeWith(QProcess& process, const QString& method)
{
    // Sends one answer to the first Velora dialog found. False means there was no dialog or the
    // request failed.
    const auto answer = [&method] {
        for (const X11Window& window : X11Windows::viewable()) {
            if (window.name != QLatin1String("Velora") || window.type != QLatin1String("DIALOG"))
                continue;
            if (method == QLatin1String("close button"))
                return X11Windows::requestClose(window.id);
            // The key below names no window and goes to whichever has the focus, so the focus is
            // moved first and --sync waits until it has arrived.
            if (QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window.id)}) != 0)
                return false;
            // Alt+O is the OK button's mnemonic. A method that is neither OK nor Enter falls
            // through to Escape.
            const QString key = method == QLatin1String("OK")      ? "alt+o"
                                : method == QLatin1String("Enter") ? "Return"
                                                                   : "Escape";
            return QProcess::execute("xdotool", {"key", "--clearmodifiers", key}) == 0;
        }
        return false;
    };
    return QTest::qWaitFor(
        [&] {
            // waitForFinished() returns false for a process that has already ended, so an end
            // noticed between two passes has to be caught here or the loop would run to its
            // timeout.
            if (process.state() == QProcess::NotRunning)
                return true;
            // The result is dropped on purpose: with no dialog up yet, or a failed key, the next
            // pass simply tries again.
            answer();
            // Both the wait for the end and the pause before the next answer, a second at most.
            return process.waitForFinished(1000);
        },
        EventWaitMs);
}

QString readLog()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velora/logs";
    // Joins every matching log in directory order, which is not sorted. A missing folder gives an
    // empty text, so callers can poll before the program has written anything.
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

// A project of about 200 MB: clips of files that do not exist, each with default settings.
bool writeLargeProject(const QString& path)
{
    // %1 is the position, %2 the MD5 of the path in hex, %3 the path and %4 a fresh UUID.
    static const char* const clip =
        "<SequenceItem position=\"%1\"><AssetUUID>%2</AssetUUID><AssetPath>%3</AssetPath>"
        "<SequenceUUID>%4</SequenceUUID><StartFrame>0</StartFrame><EndFrame>100</EndFrame>"
        "<Current>0</Current><PresetUUID></PresetUUID><ClipSettings><StockName>5207</StockName>"
        "<ProfileID>825250895</ProfileID><CameraModel>Default Default</CameraModel><CameraID>DEF0</CameraID>"
        "<StockAmount>100</StockAmount><CurveAmount>100</CurveAmount><GrainAmount>0</GrainAmount>"
        "<GrainScale>Super 35</GrainScale><Exposure>0.000000</Exposure><Kelvin>5600.000000</Kelvin>"
        "<ColorWheels><Low><Radius>0.000000</Radius><Theta>0.000000</Theta></Low><Mid><Radius>0.000000"
        "</Radius><Theta>0.000000</Theta></Mid><High><Radius>0.000000</Radius><Theta>0.000000</Theta></High>"
        "</ColorWheels><Lift>1.000000</Lift><Gamma>1.000000</Gamma><Gain>1.000000</Gain><Saturation>1.000000"
        "</Saturation><Histogram><Black>0.000000</Black><Mid>0.500000</Mid><White>1.000000</White></"
        "Histogram>"
        "<Original>0</Original></ClipSettings></SequenceItem>\n";
    // At roughly 1.1 kB for each clip, 180000 clips come to about 200 MB.
    constexpr int Clips = 180000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project><General><FileVersion>1.0"
        "</FileVersion><StandaloneVersion>1.02.30</StandaloneVersion><HostOS>Linux</HostOS></General>"
        "<SequenceItems timeline=\"0\" total-items=\"" +
        QByteArray::number(Clips) + "\">\n";
    for (int i = 0; i < Clips; ++i) {
        const QString clipPath = QStringLiteral("/nonexistent/clips/clip%1.mov").arg(i);
        // The first arg() fills %1. The second takes its three strings in one call, so text put in
        // for one marker is not searched for the next.
        text += QString::fromLatin1(clip)
                    .arg(i)
                    .arg(QString::fromLatin1(
                             QCryptographicHash::hash(clipPath.toUtf8(), QCryptographicHash::Md5).toHex()),
                         clipPath, QUuid::createUuid().toString())
                    .toUtf8();
        // Written out whenever more than 1 MiB (1048576 bytes) has gathered, so the 200 MB are
        // never held in memory at once.
        if (text.size() > (1 << 20)) {
            if (file.write(text) != text.size())
                return false;
            text.clear();
        }
    }
    text += "</SequenceItems></Project>\n";
    // Writes what is left since the last flush together with the closing tags.
    return file.write(text) == text.size();
}

} // namespace

// Each test starts the built program as a separate process, watches its windows from outside, and
// after or during the run compares its log and exit code with what is expected.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every data row. Clearing the logs means readLog() sees this run
    // only, and clearing the presets means a preset file found later was installed by this run.
    void init()
    {
        QDir(TestEnvironment::programDataFolder()).removeRecursively();
        // The folder is made again but left empty, which is the state the "empty data root" rows
        // start from.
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
        // Two rows for each of the four ways to close the dialog, eight in all, and one more
        // below.
        for (const char* name : {"OK", "Enter", "Escape", "close button"}) {
            const QString method = QString::fromLatin1(name);
            QTest::addRow("empty data root, %s", qPrintable(method))
                << false << QStringList() << method << installation;
            // The data root is written here, so the installation check passes and the OpenGL
            // version Mesa is told to report is what gets refused.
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
        // Starts from the test's own environment, so the program keeps the same display and data
        // folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Split at the first '=' only: "MESA_GL_VERSION_OVERRIDE=3.3" gives the name and "3.3",
        // and a value with a further '=' would stay whole.
        for (const QString& assignment : glOverrides)
            env.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
        velora.setProcessEnvironment(env);
        velora.start(program(), QStringList());
        QVERIFY(velora.waitForStarted(EventWaitMs));
        Seen seen;
        QVERIFY2(waitForWindow(velora, "DIALOG", seen), "the error dialog did not appear");
        QVERIFY(closeWith(velora, method));
        QCOMPARE(velora.exitStatus(), QProcess::NormalExit);
        // Unix keeps the low eight bits of an exit status, so a return of -1 arrives as 255.
        QCOMPARE(velora.exitCode(), 255);
        QVERIFY(!seen.mainWindowEverMapped);
        QVERIFY(seen.dialog.geometry.width() < 1000);
        const QString log = readLog();
        // The function name between the parentheses is left open; only the severity mark and the
        // message after it are fixed.
        QVERIFY2(log.contains("[C]: (") && log.contains("): " + message), qPrintable(log));
        if (message.startsWith("Installation"))
            QVERIFY(log.contains("Please reinstall Velora."));
    }

    void normalRunInstallsPresetsAndTearsDownInOrder()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QProcess velora;
        velora.start(program(), QStringList());
        QVERIFY(velora.waitForStarted(EventWaitMs));
        Seen seen;
        QVERIFY2(waitForWindow(velora, "NORMAL", seen), "the main window did not appear");
        // No dialog was noted on the way to the main window.
        QVERIFY(seen.dialog.id == 0);
        const QString presets = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                "/Velora/presets/examples.vlpreset";
        // Checked while the program still runs, so the presets must be in place by the time the
        // window shows, not just at exit.
        QVERIFY(QFile::exists(presets));
        QVERIFY(X11Windows::requestClose(seen.mainWindow.id));
        QVERIFY(velora.waitForFinished(EventWaitMs));
        QCOMPARE(velora.exitCode(), 0);
        const QString log = readLog();
        // Each search starts at the previous match and must land beyond it. A line that is missing
        // gives -1 and one logged too early is not found, so both fail.
        int position = 0;
        for (const char* line :
             {"[D]: (int main(int, char**)): After Qt main loop", "After deletion of MainWindow",
              "After deletion of Controller", "After deletion of Model"}) {
            const int found = log.indexOf(QLatin1String(line), position);
            QVERIFY2(found > position, line);
            position = found;
        }
    }

    // The presets folder full at exit: the store's last write fails, and the program says so
    // in the error dialog, naming the file and the reason, and ends only once it has been read.
    void unwritableStoreAtExitIsSaidBeforeTheEnd()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        const QString presets =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velora/presets";
        // An 8 MiB file system (8 << 20 bytes) laid over the presets folder before the start, so
        // the program installs its presets on it.
        const std::unique_ptr<FullDisk> disk = FullDisk::over(presets, 8 << 20);
        if (!disk->isMounted())
            QSKIP("no tmpfs to fill (not root?)");
        QProcess velora;
        velora.start(program(), QStringList());
        QVERIFY(velora.waitForStarted(EventWaitMs));
        Seen seen;
        QVERIFY2(waitForWindow(velora, "NORMAL", seen), "the main window did not appear");
        // The presets must already be there before the disk is filled, so that the write that
        // fails is the one at exit.
        QVERIFY(QFile::exists(presets + "/examples.vlpreset"));
        QVERIFY(disk->fill());
        QVERIFY(X11Windows::requestClose(seen.mainWindow.id));
        // After the whole teardown.
        QVERIFY2(waitForWindow(velora, "DIALOG", seen), "the error dialog did not appear");
        const QString log = readLog();
        // strerror() gives the reason in the system's own words, so the expected text is built the
        // same way rather than spelled out.
        QVERIFY2(log.contains("The presets could not be saved as Velora closes:\n" + presets +
                              "/examples.vlpreset: " + QString::fromLocal8Bit(strerror(ENOSPC))),
                 qPrintable(log.right(2000)));
        QVERIFY(log.contains("After deletion of MainWindow"));
        // The program must still be waiting on the dialog; only the answer below lets it end.
        QCOMPARE(velora.state(), QProcess::Running);
        QVERIFY(closeWith(velora, "OK"));
        // The failed save is reported in the dialog and the log, but the exit code stays 0.
        QCOMPARE(velora.exitCode(), 0);
    }

    // Closing the window while a large project loads cancels the load; the program then ends
    // at once instead of reading and adding every clip first.
    void closingDuringALargeLoadEndsTheProgram()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        const QString project = TestEnvironment::scratchFolder("large") + "/large.vlpf";
        QVERIFY(writeLargeProject(project));
        // Guards the premise: a smaller file might finish loading before the window is closed, and
        // nothing would be left to cancel.
        QVERIFY(QFileInfo(project).size() > 190 * 1000 * 1000);
        QProcess velora;
        velora.start(program(), {project});
        QVERIFY(velora.waitForStarted(EventWaitMs));
        Seen seen;
        QVERIFY2(waitForWindow(velora, "NORMAL", seen), "the main window did not appear");
        // The load starts 400 ms after the window; close once it has begun.
        QVERIFY2(waitFor([&] { return readLog().contains(project); }, EventWaitMs),
                 waited("readLog().contains(project)", EventWaitMs));
        // The path in the log marks the beginning of the load; another second lets it get well
        // into the clips.
        QTest::qWait(1000);
        QVERIFY(X11Windows::requestClose(seen.mainWindow.id));
        // Its end comes after the cancel, which only a load still reading clips logs.
        QVERIFY2(velora.waitForFinished(EventWaitMs), "the program outlived its window");
        QCOMPARE(velora.exitCode(), 0);
        const QString log = readLog();
        QVERIFY(log.contains("Project load cancelled:"));
        // Cancelling must still lead through the ordinary teardown, down to the model.
        QVERIFY(log.contains("After deletion of Model"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
