// The Model's state lock between a task thread that runs command after command and a reader.
#include "model/StateLock.h"
#include "tests/support/EventWait.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Velora;

class TestStateLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Once a reader waits, the task thread takes the lock again at most once (when it was
    // already past its look at the waiting readers) before the reader is in.
    void aQueueOfCommandsNeverStarvesAReader()
    {
        StateLock lock;
        std::atomic<bool> stop{false};
        std::atomic<long> commands{0};
        std::atomic<int> takenPastAReader{0};
        std::unique_ptr<QThread> writer(QThread::create([&] {
            while (!stop.load()) {
                lock.lockForWrite();
                if (lock.waitingReaders() > 0)
                    takenPastAReader.fetch_add(1);
                // A command's state change: long enough that the reader finds the lock taken.
                for (int i = 0; i < 2000; ++i)
                    commands.fetch_add(0);
                commands.fetch_add(1);
                lock.unlock();
            }
        }));
        writer->start();
        QVERIFY2(Velora::Test::waitFor([&] { return commands.load() > 100; }, Velora::Test::ModelAnswerMs),
                 Velora::Test::waited("commands.load() > 100", Velora::Test::ModelAnswerMs));
        constexpr int Rounds = 50;
        for (int round = 0; round < Rounds; ++round) {
            lock.lockForRead();
            lock.unlock();
        }
        stop = true;
        writer->wait();
        QVERIFY2(takenPastAReader.load() <= Rounds, qPrintable(QString::number(takenPastAReader.load())));
    }

    // Readers share the lock, and one reader may take it again; a command waits until the last
    // reader is out, and readers that come while it waits do not get in before it.
    void readersShareTheLockAndRecurse()
    {
        StateLock lock;
        lock.lockForRead();
        lock.lockForRead();
        std::atomic<bool> otherReaderIn{false};
        std::unique_ptr<QThread> reader(QThread::create([&] {
            otherReaderIn = lock.tryLockForRead();
            if (otherReaderIn)
                lock.unlock();
        }));
        reader->start();
        QVERIFY(reader->wait(Velora::Test::ModelAnswerMs));
        QVERIFY(otherReaderIn);

        std::atomic<bool> written{false};
        std::unique_ptr<QThread> writer(QThread::create([&] {
            lock.lockForWrite();
            written = true;
            lock.unlock();
        }));
        writer->start();
        QVERIFY2(
            Velora::Test::waitFor([&] { return lock.waitingWriters() == 1; }, Velora::Test::ModelAnswerMs),
            Velora::Test::waited("lock.waitingWriters() == 1", Velora::Test::ModelAnswerMs));
        std::unique_ptr<QThread> late(QThread::create([&] { otherReaderIn = lock.tryLockForRead(); }));
        late->start();
        QVERIFY(late->wait(Velora::Test::ModelAnswerMs));
        QVERIFY2(!otherReaderIn, "a reader went in before the waiting command");
        lock.unlock();
        QVERIFY(!written);
        QCOMPARE(lock.waitingWriters(), 1);
        lock.unlock();
        QVERIFY(writer->wait(Velora::Test::ModelAnswerMs));
        QVERIFY(written);
        QCOMPARE(lock.waitingWriters(), 0);
    }

    // A thread may read the state while it holds the lock, read or write, and the thread that
    // runs the commands may read it at any time; any other thread may not.
    void whoMayRead_data()
    {
        QTest::addColumn<QString>("holds");
        QTest::addColumn<bool>("runsCommands");
        QTest::addColumn<bool>("mayRead");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("read lock") << "read" << false << true;
        QTest::newRow("tried read lock") << "try" << false << true;
        QTest::newRow("write lock") << "write" << false << true;
        QTest::newRow("after unlocking") << "unlocked" << false << false;
        QTest::newRow("command thread") << "" << true << true;
    }

    void whoMayRead()
    {
        QFETCH(QString, holds);
        QFETCH(bool, runsCommands);
        QFETCH(bool, mayRead);
        StateLock lock;
        // The command thread is elsewhere unless this row's thread runs the commands; it lives
        // until the reader is done, as a thread that ended may hand its id to the next one.
        QSemaphore named;
        QSemaphore readerDone;
        std::unique_ptr<QThread> commands(QThread::create([&] {
            lock.runsCommandsHere();
            named.release();
            readerDone.acquire();
        }));
        commands->start();
        QVERIFY(named.tryAcquire(1, Velora::Test::ModelAnswerMs));
        const auto endCommands = qScopeGuard([&] {
            readerDone.release();
            commands->wait();
        });
        bool answer = false;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            if (runsCommands)
                lock.runsCommandsHere();
            if (holds == "read" || holds == "unlocked")
                lock.lockForRead();
            else if (holds == "try")
                lock.tryLockForRead();
            else if (holds == "write")
                lock.lockForWrite();
            if (holds == "unlocked")
                lock.unlock();
            answer = lock.mayReadHere();
            if (holds == "read" || holds == "try" || holds == "write")
                lock.unlock();
        }));
        reader->start();
        QVERIFY(reader->wait(Velora::Test::ModelAnswerMs));
        QCOMPARE(answer, mayRead);
        QVERIFY(!lock.mayReadHere());
    }
};

QTEST_GUILESS_MAIN(TestStateLock)
#include "tst_statelock.moc"
