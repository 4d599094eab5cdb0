/*
 * Checks the platform layer's Windows-style calls: the version reported, COM and Media Foundation
 * start-up, the performance counter, error texts and the program data folder. Version and folder
 * follow environment variables, which the data rows set before the call and the test functions
 * change again after it. COM start-up keeps a count for each thread and leaves its calls in a
 * shared log, so the test that reads the log clears it first, and both COM tests balance each
 * initialisation with an uninitialise.
 */
#include "platform/ComApi.h"
#include "platform/MediaFoundationStartup.h"
#include "platform/PerformanceCounter.h"
#include "platform/PlatformCallLog.h"
#include "platform/ProgramDataFolder.h"
#include "platform/SystemErrorText.h"
#include "platform/WindowsVersion.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>

using namespace Velora;

class TestPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsVersion_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<int>("expected");
        QTest::newRow("unset") << QByteArray() << int(WV_WINDOWS10);
        QTest::newRow("7") << QByteArray("7") << int(WV_WINDOWS7);
        QTest::newRow("8") << QByteArray("8") << int(WV_WINDOWS8);
        QTest::newRow("8.1") << QByteArray("8.1") << int(WV_WINDOWS8_1);
        QTest::newRow("10") << QByteArray("10") << int(WV_WINDOWS10);
        // A setting that names no known version gives the same answer as no setting.
        QTest::newRow("garbage") << QByteArray("vista") << int(WV_WINDOWS10);
    }
    void windowsVersion()
    {
        QFETCH(QByteArray, setting);
        QFETCH(int, expected);
        // A null array stands for an unset variable; an empty one would be set to an empty string
        // instead.
        if (setting.isNull())
            qunsetenv("VELORA_WINDOWS_VERSION");
        else
            qputenv("VELORA_WINDOWS_VERSION", setting);
        QCOMPARE(Velora::windowsVersion(), expected);
        // Code may compare versions with less-than, so the constants have to rise with the
        // release.
        QVERIFY(WV_WINDOWS8 < WV_WINDOWS8_1 && WV_WINDOWS8_1 < WV_WINDOWS10);
        qunsetenv("VELORA_WINDOWS_VERSION");
    }

    void comAndMediaFoundationAreCountedAndRecorded()
    {
        PlatformCallLog::clear();
        QCOMPARE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // A repeated call on the same thread answers S_FALSE but still counts, so it needs its own
        // CoUninitialize.
        QCOMPARE(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        QCOMPARE(comInitializationCount(), 2);
        // The refused start leaves Media Foundation stopped, yet it appears in the expected log
        // below, because calls are recorded whether or not they succeed.
        QCOMPARE(MFStartup(0x12345678), MF_E_BAD_STARTUP_VERSION);
        QVERIFY(!isMediaFoundationStarted());
        QCOMPARE(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
        QVERIFY(isMediaFoundationStarted());
        QCOMPARE(MFShutdown(), S_OK);
        QVERIFY(!isMediaFoundationStarted());
        CoUninitialize();
        CoUninitialize();
        QCOMPARE(comInitializationCount(), 0);
        const QStringList expected = {"CoInitializeEx(0)",
                                      "CoInitializeEx(0)",
                                      "MFStartup(0x12345678, 0)",
                                      "MFStartup(0x00020070, 0)",
                                      "MFShutdown",
                                      "CoUninitialize",
                                      "CoUninitialize"};
        QCOMPARE(PlatformCallLog::calls(), expected);
    }

    void comCountIsPerThread()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        int otherThreadCount = -1;
        // The new thread never initialises COM, so it has to read 0 while this one holds a count
        // of 1. The initial -1 would show that the lambda had not run.
        QThread* thread = QThread::create([&] { otherThreadCount = comInitializationCount(); });
        thread->start();
        thread->wait();
        delete thread;
        QCOMPARE(otherThreadCount, 0);
        CoUninitialize();
    }

    void performanceCounterIsMonotonicNanoseconds()
    {
        int64_t frequency = 0;
        QVERIFY(QueryPerformanceFrequency(&frequency));
        QCOMPARE(frequency, int64_t(1000000000));
        int64_t first = 0, second = 0;
        QVERIFY(QueryPerformanceCounter(&first));
        QThread::msleep(5);
        QVERIFY(QueryPerformanceCounter(&second));
        // At 1000000000 ticks a second a tick is one nanosecond, so the 5 ms sleep must advance
        // the counter by at least 5000000.
        QVERIFY(second - first >= 5000000);
        QVERIFY(!QueryPerformanceCounter(nullptr));
    }

    void systemErrorText()
    {
        QCOMPARE(Velora::systemErrorText(E_INVALIDARG), QStringLiteral("The parameter is incorrect."));
        QCOMPARE(Velora::systemErrorText(E_FAIL), QStringLiteral("Unspecified error"));
        // A code with no known text gives an empty string rather than a made-up message.
        QVERIFY(Velora::systemErrorText(static_cast<HRESULT>(0x80991234u)).isEmpty());
    }

    void programDataFolder_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows style") << QByteArray("C:\\ProgramData") << QStringLiteral("C:/ProgramData");
        QTest::newRow("trailing separator") << QByteArray("/srv/data/") << QStringLiteral("/srv/data");
        QTest::newRow("unset") << QByteArray()
                               << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Not null, so this row goes through qputenv and shows that an empty variable falls back
        // to the same folder as an unset one.
        QTest::newRow("empty") << QByteArray("")
                               << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    void programDataFolder()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("PROGRAMDATA");
        if (setting.isNull())
            qunsetenv("PROGRAMDATA");
        else
            qputenv("PROGRAMDATA", setting);
        QCOMPARE(Velora::programDataFolder(), expected);
        // A variable that was unset before comes back as an empty one, which by the rows above
        // gives the same folder.
        qputenv("PROGRAMDATA", saved);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
