/*
 * Tests WorkQueue from a single thread and with Consumer threads that sleep in pop(). A consumer
 * collects items until it has its count or pop() returns an empty optional. Its items are read
 * only after finished() has returned true, because the end of the thread is what makes the
 * unlocked vector readable. Each queue is declared before its consumers, so it outlives their
 * threads.
 */
#include "records/WorkQueue.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Velora;

namespace {

using Queue = WorkQueue<int>;

// A thread that pops until the queue gives up and keeps what it got.
class Consumer
{
public:
    // The default count of -1 is never met by i, which counts up from 0, so only an empty pop()
    // ends the loop. The constructor returns once the thread runs, which does not mean it already
    // sleeps in pop(); tests that need that wait a little longer.
    explicit Consumer(Queue& queue, int count = -1)
        : m_thread(QThread::create([this, &queue, count] {
              m_started.release();
              for (int i = 0; i != count; ++i) {
                  const std::optional<int> item = queue.pop();
                  if (!item)
                      break;
                  m_items.push_back(*item);
              }
          }))
    {
        m_thread->start();
        m_started.acquire();
    }
    // A QThread must not be destroyed while running, so the queue has to be stopped or fed enough
    // items before this point.
    ~Consumer() { m_thread->wait(); }

    bool finished(int ms = 5000) { return m_thread->wait(ms); }
    const std::vector<int>& items() const { return m_items; }

private:
    QSemaphore m_started;
    std::vector<int> m_items;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class TestWorkQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemsComeOutInTheOrderTheyWentIn()
    {
        Queue queue;
        Consumer consumer(queue, 200);
        std::vector<int> expected;
        for (int i = 0; i < 200; ++i) {
            queue.push(i);
            expected.push_back(i);
        }
        QVERIFY(consumer.finished());
        QCOMPARE(consumer.items(), expected);
    }

    void stopEndsASleepingPop()
    {
        Queue queue;
        Consumer consumer(queue);
        QTest::qWait(50);
        // A timeout of 0 only polls: the thread must still be waiting.
        QVERIFY(!consumer.finished(0));
        queue.stop();
        QVERIFY(consumer.finished());
        QVERIFY(consumer.items().empty());
    }

    void stopHandsOutWhatIsStillQueued()
    {
        Queue queue;
        queue.push(1);
        queue.push(2);
        queue.stop();
        // A push after stop() is still accepted and handed out in order; only then does pop()
        // return empty instead of sleeping.
        queue.push(3);
        QCOMPARE(queue.pop(), std::optional<int>(1));
        QCOMPARE(queue.pop(), std::optional<int>(2));
        QCOMPARE(queue.pop(), std::optional<int>(3));
        QCOMPARE(queue.pop(), std::optional<int>());
    }

    void stopWithoutDrainingKeepsWhatIsQueued()
    {
        Queue queue(Queue::OnStop::Discard);
        queue.push(1);
        queue.push(2);
        queue.stop();
        // In Discard mode pop() gives up at once although two items are queued, and takeAll()
        // still returns them.
        QCOMPARE(queue.pop(), std::optional<int>());
        QCOMPARE(queue.takeAll(), std::deque<int>({1, 2}));
        QCOMPARE(queue.pop(), std::optional<int>());
    }

    void onePushWakesEveryWaiter()
    {
        Queue queue;
        std::vector<std::unique_ptr<Consumer>> consumers;
        for (int i = 0; i < 3; ++i)
            consumers.push_back(std::make_unique<Consumer>(queue, 1));
        QTest::qWait(50);
        {
            // Holding the mutex over all three pushes keeps a consumer from taking an item before
            // the last is in.
            QMutexLocker lock(&queue.mutex());
            for (int i = 0; i < 3; ++i)
                queue.pushLocked(i);
        }
        // One wake for three items: a queue that woke only one sleeper would leave two asleep.
        queue.wakeAll();
        std::vector<int> seen;
        for (const auto& consumer : consumers) {
            QVERIFY(consumer->finished());
            QCOMPARE(consumer->items().size(), size_t(1));
            seen.push_back(consumer->items().front());
        }
        // Which thread gets which item is up to the scheduler, so only the sorted set is compared.
        std::sort(seen.begin(), seen.end());
        QCOMPARE(seen, std::vector<int>({0, 1, 2}));
    }

    void tryPopDoesNotWait()
    {
        Queue queue;
        QCOMPARE(queue.tryPop(), std::optional<int>());
        queue.push(4);
        queue.push(5);
        QCOMPARE(queue.tryPop(), std::optional<int>(4));
        QCOMPARE(queue.tryPop(), std::optional<int>(5));
        QCOMPARE(queue.tryPop(), std::optional<int>());
    }

    void queuedOwnersAreFreedWithTheQueue()
    {
        auto owned = std::make_shared<int>(7);
        {
            WorkQueue<std::shared_ptr<int>> queue;
            queue.push(owned);
            // One count is the local pointer, the other the queue's copy.
            QCOMPARE(owned.use_count(), 2L);
        }
        QCOMPARE(owned.use_count(), 1L);
    }
};

QTEST_GUILESS_MAIN(TestWorkQueue)
#include "tst_workqueue.moc"
