// The Model's state lock between a task thread that runs command after command and a reader.
#include "model/StateLock.h"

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
        QTRY_VERIFY(commands.load() > 100);
        constexpr int Rounds = 50;
        for (int round = 0; round < Rounds; ++round) {
            lock.lockForRead();
            lock.unlock();
        }
        stop = true;
        writer->wait();
        QVERIFY2(takenPastAReader.load() <= Rounds, qPrintable(QString::number(takenPastAReader.load())));
    }

    void readersShareTheLockAndRecurse()
    {
        StateLock lock;
        lock.lockForRead();
        lock.lockForRead();
        QVERIFY(lock.readWriteLock()->tryLockForRead());
        lock.readWriteLock()->unlock();
        QVERIFY(!lock.readWriteLock()->tryLockForWrite());
        lock.unlock();
        lock.unlock();
        QVERIFY(lock.readWriteLock()->tryLockForWrite());
        lock.unlock();
    }
};

QTEST_GUILESS_MAIN(TestStateLock)
#include "tst_statelock.moc"
