/*
 * Drives a Controller from the test's thread and checks what comes back from the Model. A request
 * is queued by the controller, run against the model on the task thread, announced there by a
 * model signal and relayed as a controller signal once the test's thread runs its event loop. The
 * tests therefore wait for signals before checking results. Data written on the task thread is
 * read only after the controller is stopped, which drains the queue, and model state is read
 * either then or under a ModelReadLock. The cases cover order, undo and redo, ownership of
 * payloads and the lifetime of the pointers that signals carry.
 */
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelReadLock.h"
#include "model/ModelThreads.h"
#include "records/ClipSettings.h"
#include "tests/support/EventWait.h"
#include "tests/support/RunningSystem.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/TestInstallation.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// One change as it is sent, run or relayed. Frames and float amounts are both widened to double,
// which loses nothing, so the exact comparison in operator== holds.
struct Step
{
    QString kind;
    double value;
    bool operator==(const Step& other) const { return kind == other.kind && value == other.value; }
};

} // namespace

class TestController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(TestInstallation::install()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // Interleaves four kinds of request and compares three lists: what was sent, what the task
    // thread ran and what was relayed. One list across all kinds catches a reordering between
    // kinds that a list for each kind would miss.
    void requestsRunInOrderOnTheTaskThread()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        Model* model = system.model();
        Controller* controller = system.controller();

        // Seen on the task thread as each command runs, and on the GUI thread as it comes back.
        QVector<Step> ran;
        QSet<QThread*> threads;
        QVector<Step> relayed;
        // Builds a slot for one kind of change. The inner lambda copies kind, because the
        // parameter is gone by the time a signal arrives, and refers to the lists, which live as
        // long as the test.
        auto onTask = [&](const QString& kind) {
            return [&, kind](auto value) {
                ran.append({kind, double(value)});
                threads.insert(QThread::currentThread());
            };
        };
        auto onGui = [&](const QString& kind) {
            return [&, kind](auto value) { relayed.append({kind, double(value)}); };
        };
        // A direct connection runs the slot on the thread that emits. The default would queue it
        // to the model's own thread, and the thread recorded would no longer be the one that ran
        // the command.
        connect(model, &Model::positionChanged, model, onTask("position"), Qt::DirectConnection);
        connect(model, &Model::exposureAmountChanged, model, onTask("exposure"), Qt::DirectConnection);
        connect(model, &Model::kelvinAmountChanged, model, onTask("kelvin"), Qt::DirectConnection);
        connect(model, &Model::stockAmountChanged, model, onTask("stock"), Qt::DirectConnection);
        // With the test object as context these slots run on the test's thread, so relayed needs
        // no lock.
        connect(controller, &Controller::currentPositionChanged, this, onGui("position"));
        connect(controller, &Controller::exposureAmountShouldRefresh, this, onGui("exposure"));
        connect(controller, &Controller::kelvinAmountShouldRefresh, this, onGui("kelvin"));
        connect(controller, &Controller::stockAmountShouldRefresh, this, onGui("stock"));

        QVector<Step> sent;
        for (int i = 0; i < 4000; ++i) {
            switch (i % 4) {
            case 0:
                controller->positionChangedFromUI(i);
                sent.append({"position", double(i)});
                break;
            case 1:
                controller->exposureAmountAboutToChangeFromUI();
                controller->exposureAmountChangedFromUI(float(i) / 1000.0f);
                // Repeats the float division from the call above, since a double division would
                // give a slightly different number: for i = 1, 0.001f widened to double is not
                // equal to 0.001.
                sent.append({"exposure", double(float(i) / 1000.0f)});
                break;
            case 2:
                controller->kelvinAmountChangedFromUI(float(2000 + i));
                sent.append({"kelvin", double(2000 + i)});
                break;
            default:
                controller->stockAmountChangedFromUI(i % 100);
                sent.append({"stock", double(i % 100)});
            }
        }
        QVERIFY2(waitFor([&] { return relayed.size() == sent.size(); }, ModelAnswerMs),
                 waited("relayed.size() == sent.size()", ModelAnswerMs));
        QCOMPARE(relayed, sent);
        // The task thread writes ran and threads without a lock, so it has to end before they are
        // read.
        system.stopController();
        QCOMPARE(ran, sent);
        QCOMPARE(threads.size(), 1);
        QVERIFY(*threads.begin() != QThread::currentThread());
        QVERIFY(*threads.begin() != model->thread());
    }

    // The first request may find the task thread still starting up. The second comes after a
    // pause, when only a wake-up can get it run.
    void requestWakesTheSleepingTaskThread()
    {
        RunningSystem system;
        QSignalSpy position(system.controller(), &Controller::currentPositionChanged);
        system.controller()->positionChangedFromUI(1);
        QVERIFY(position.wait(ModelAnswerMs));
        // The task thread is asleep on the empty queue again.
        QTest::qWait(100);
        system.controller()->positionChangedFromUI(2);
        QVERIFY(position.wait(ModelAnswerMs));
        // The spy keeps both signals, so the second request's frame is the last entry.
        QCOMPARE(position.last().first().toInt(), 2);
    }

    void deletingTheControllerRunsWhatIsQueued()
    {
        RunningSystem system;
        QVector<int> ran;
        connect(
            system.model(), &Model::positionChanged, system.model(),
            [&](int frame) {
                // Makes each command slower than queueing one: 15 requests need about 300 ms, so
                // most are still waiting when the controller is deleted.
                QThread::msleep(20);
                ran.append(frame);
            },
            Qt::DirectConnection);
        QVector<int> sent;
        for (int i = 0; i < 15; ++i) {
            system.controller()->positionChangedFromUI(i);
            sent.append(i);
        }
        // Besides draining the queue, this ends the thread that writes to ran. That list is
        // declared after system and so destroyed before it, and the slot must not run any more by
        // then.
        system.stopController();
        QCOMPARE(ran, sent);
    }

    void dragIsOneUndoStep()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        Controller* controller = system.controller();
        QSignalSpy exposure(controller, &Controller::exposureAmountShouldRefresh);
        // Announced once for the whole drag, not for each value; this is where the undo step gets
        // its starting point.
        controller->exposureAmountAboutToChangeFromUI();
        for (float value : {0.5f, 0.7f, 0.9f})
            controller->exposureAmountChangedFromUI(value);
        controller->undoTriggered();
        // Three drag values and one undo make four signals. The undo jumps from 0.9 straight to
        // 0.0, past 0.7 and 0.5.
        QVERIFY2(waitFor([&] { return exposure.size() == 4; }, ModelAnswerMs),
                 waited("exposure.size() == 4", ModelAnswerMs));
        QCOMPARE(exposure.last().first().toFloat(), 0.0f);
        // Nothing older to undo; redo brings the end of the drag back.
        controller->undoTriggered();
        controller->redoTriggered();
        // The second undo has nothing to take back and sends no signal, so the fifth one belongs
        // to the redo.
        QVERIFY2(waitFor([&] { return exposure.size() == 5; }, ModelAnswerMs),
                 waited("exposure.size() == 5", ModelAnswerMs));
        QCOMPARE(exposure.last().first().toFloat(), 0.9f);
    }

    void groupIsUndoneAndRedoneWhole()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        Controller* controller = system.controller();
        SignalRecorder recorder(controller);
        QSignalSpy stopped(controller, &Controller::longOperationHasStoped);
        controller->groupOfCommandsTriggered(true);
        controller->exposureAmountAboutToChangeFromUI();
        controller->exposureAmountChangedFromUI(1.5f);
        controller->kelvinAmountAboutToChangeFromUI();
        controller->kelvinAmountChangedFromUI(3200.0f);
        controller->saturationAmountAboutToChangeFromUI();
        controller->saturationAmountChangedFromUI(0.4f);
        controller->groupOfCommandsTriggered(false);
        // Closing the group also reports a finished operation. That signal has to be used up here,
        // or the first wait in the loop would return on it before the undo has come back.
        QVERIFY(stopped.wait(ModelAnswerMs));

        const QStringList edits = {"exposureAmountShouldRefresh", "kelvinAmountShouldRefresh",
                                   "saturationAmountShouldRefresh"};
        // Undo has to come first, as it fills the redo list for the second pass.
        for (bool undo : {true, false}) {
            recorder.clear();
            // A new spy for each pass, so that first() is the value of this pass: 0.0 after undo,
            // 1.5 after redo.
            QSignalSpy exposure(controller, &Controller::exposureAmountShouldRefresh);
            if (undo)
                controller->undoTriggered();
            else
                controller->redoTriggered();
            QVERIFY(stopped.wait(ModelAnswerMs));
            const QStringList names = recorder.names();
            // The start and stop signals must enclose the whole group, with each of the three
            // edits relayed exactly once between them.
            QCOMPARE(names.first(), QStringLiteral("longOperationHasStarted"));
            QCOMPARE(names.last(), QStringLiteral("longOperationHasStoped"));
            for (const QString& edit : edits)
                QCOMPARE(names.count(edit), 1);
            QCOMPARE(exposure.first().first().toFloat(), undo ? 0.0f : 1.5f);
        }
    }

    // Requests made before the task thread is started are dropped, not kept for later, and the
    // objects handed over with them still have to be freed.
    void requestsBeforeTheModelQueueNothing()
    {
        ShotListClips clips;
        QThread modelThread;
        Model model;
        auto controller = std::make_unique<Controller>();
        // Every payload kind, the pointers included; the sanitizer build checks nothing leaks.
        controller->positionChangedFromUI(1);
        controller->exposureAmountAboutToChangeFromUI();
        controller->stockTypeChangedFromUI(QStringLiteral("2383"));
        controller->lowWheelChangedFromUI({0.5, 1.0});
        controller->sequenceItemToBeAddedToShotList(clips.newClip(0));
        // Passed as a raw pointer that the test never deletes: the controller takes ownership even
        // when it drops the request.
        controller->rendererNeedSequenceItemsFromUuids(new QList<QByteArray>{"{a}"});
        controller->presetsMovedFromUI(PresetsTransfer(1, 2, {QByteArray("{p}")}));
        controller->newPresetAppliedFromUI(QByteArray("{p}"), {QByteArray("{s}")});
        controller->setModel(&model);
        // Attached but not started: still no queue to put them on.
        controller->sequenceItemToBeAddedToShotList(clips.newClip(1));
        controller->positionChangedFromUI(2);
        startModelThread(&model, &modelThread);
        controller->startTaskThread();

        QSignalSpy position(controller.get(), &Controller::currentPositionChanged);
        controller->positionChangedFromUI(3);
        QVERIFY(position.wait(ModelAnswerMs));
        QCOMPARE(position.size(), 1);
        // Had frame 1 or 2 been queued, it would have run ahead of 3 and been the first value
        // here.
        QCOMPARE(position.first().first().toInt(), 3);
        // The controller goes before the model it points to. With the task thread ended, the shot
        // list can then be read without a lock.
        controller.reset();
        QVERIFY(model.shotList().isEmpty());
        modelThread.quit();
        modelThread.wait();
    }

    void notificationsCarryTheModelsPointers()
    {
        ShotListClips clips;
        RunningSystem system;
        QSignalSpy current(system.controller(), &Controller::currentShouldRefresh);
        QSignalSpy view(system.controller(), &Controller::viewShouldUpdate);
        QSignalSpy added(system.controller(), &Controller::sequenceItemListShouldRefresh);
        system.controller()->sequenceItemToBeAddedToShotList(clips.newClip(0));
        system.controller()->sequenceItemToBeAddedToShotList(clips.newClip(1));
        QVERIFY2(waitFor([&] { return added.size() == 2; }, ModelAnswerMs),
                 waited("added.size() == 2", ModelAnswerMs));
        QByteArray second;
        {
            // The lock is confined to this block. Held any longer, it would keep back the
            // selection requested next, and the wait for its signal would time out.
            const ModelReadLock lock(system.controller());
            second = system.model()->shotList().at(1)->getUuid().toByteArray();
        }
        system.controller()->shotToBeSelectedForPlayback(second);
        QVERIFY(view.wait(ModelAnswerMs));
        const ModelReadLock lock(system.controller());
        // Compares addresses, not contents: the signals hand out the model's own clip and
        // settings, so a reader has to hold the lock while using them.
        QCOMPARE(current.last().first().value<SequenceItem*>(), system.model()->currentItem());
        QCOMPARE(view.last().first().value<ClipSettings*>(), system.model()->currentItem()->getSettings());
    }

    // The views read what the notifications point to when they arrive; a cleared project's clips
    // and settings must still be there for every notification queued before the clearing.
    void clearingWithNotificationsPendingIsSafe()
    {
        ShotListClips clips;
        RunningSystem system;
        Controller* controller = system.controller();
        // Released on the task thread by the position request, which is queued last. Acquiring it
        // therefore means that the new project has already replaced the clips.
        QSemaphore cleared;
        connect(
            system.model(), &Model::positionChanged, system.model(), [&] { cleared.release(); },
            Qt::DirectConnection);
        int reads = 0;
        QString seen;
        // This slot and those below read through the pointers they receive, so a clip or settings
        // object freed too early is actually touched.
        connect(controller, &Controller::sequenceItemListShouldRefresh, this, [&](SequenceItem* item, bool) {
            seen += item->getAsset()->name + item->getSettings()->getStockName();
            ++reads;
        });
        connect(controller, &Controller::currentShouldRefresh, this, [&](SequenceItem* item) {
            // The current clip can be null when there is none; the signal still counts as a read.
            if (item)
                seen += item->getUuid().toString() + QString::number(item->getSettings()->getKelvin());
            ++reads;
        });
        connect(controller, &Controller::viewShouldUpdate, this, [&](ClipSettings* settings) {
            seen += QString::number(settings->getExposure());
            ++reads;
        });
        connect(controller, &Controller::startingPointShouldRefresh, this, [&](const QUuid* clip, uint) {
            seen += clip->toString();
            ++reads;
        });
        connect(controller, &Controller::clipSettingsShouldRefresh, this, [&](const ClipSettings* settings) {
            seen += settings->getGrainScaleName();
            ++reads;
        });

        QList<QByteArray> ids;
        for (int i = 0; i < 3; ++i) {
            SequenceItem* clip = clips.newClip(i);
            // The id is taken before the clip is handed over, because from then on the clip
            // belongs to the other side.
            ids.append(clip->getUuid().toByteArray());
            controller->sequenceItemToBeAddedToShotList(clip);
        }
        controller->shotToBeSelectedForPlayback(ids.at(1));
        controller->startingPointChangedFromUI(5);
        controller->resetAllSettingsFromUI();
        controller->shotToBeSelectedForPlayback(ids.at(2));
        controller->newFileToLoad(QStringLiteral("/projects/next.vlpf"));
        controller->positionChangedFromUI(0);
        // Blocks this thread, so every notification above is still waiting for it.
        QVERIFY(cleared.tryAcquire(1, 30000));
        // Waiting on a semaphore runs no event loop, so none of the slots can have been called
        // yet.
        QCOMPARE(reads, 0);
        // Not too late to spy: the relay of the list reset is itself still waiting for this
        // thread. It comes behind the earlier notifications, so their reads are complete once it
        // arrives.
        QSignalSpy reset(controller, &Controller::listShouldReset);
        QVERIFY(reset.wait(ModelAnswerMs));
        // Three additions, four changes of the current clip, two refreshes, a trim, a reset.
        QCOMPARE(reads, 11);
        QVERIFY(seen.contains(clips.asset(2)->name));
        QCoreApplication::processEvents();
    }

    // A reset files its own undo step and leaves the redo list alone: an edit undone before the
    // reset can be redone after it, and undoing from there goes back through the reset.
    void resetAllKeepsTheRedoList()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        Model* model = system.model();
        Controller* controller = system.controller();
        // Both signals below append to this one list, which keeps edits and resets in the order
        // they ran.
        QList<float> seen;
        connect(
            model, &Model::exposureAmountChanged, model, [&](float value) { seen << value; },
            Qt::DirectConnection);
        connect(
            model, &Model::currentSettingsReset, model,
            [&](const ClipSettings* settings) { seen << settings->getExposure(); }, Qt::DirectConnection);

        for (float value : {0.5f, 0.8f}) {
            controller->exposureAmountAboutToChangeFromUI();
            controller->exposureAmountChangedFromUI(value);
        }
        controller->undoTriggered();
        controller->resetAllSettingsFromUI();
        controller->redoTriggered();
        controller->undoTriggered();
        controller->undoTriggered();
        // From here on nothing runs on the task thread, so seen and the undo and redo lists can be
        // read without a lock.
        system.stopController();

        // What the reset leaves: the settings manager's defaults.
        const float reset = seen.value(3, 0.5f);
        // If fewer than four values arrived, the fallback 0.5 fails this check. The reset value
        // must also differ from both edits, or the sequence below could not tell them apart.
        QVERIFY(reset != 0.5f && reset != 0.8f);
        // In order: two edits, undo to 0.5, the reset, redo to 0.8, undo back to the reset value,
        // undo to 0.5.
        QCOMPARE(seen, (QList<float>{0.5f, 0.8f, 0.5f, reset, 0.8f, reset, 0.5f}));
        // Only the first edit is left to undo. The reset and the second edit, both undone last,
        // are left to redo.
        QCOMPARE(model->undoList().size(), 1);
        QCOMPARE(model->redoList().size(), 2);
    }

    void readingUnderTheStateLockHoldsCommandsBack()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips);
        QSignalSpy exposure(system.controller(), &Controller::exposureAmountShouldRefresh);
        {
            const ModelReadLock lock(system.controller());
            // Returns at once although this thread holds the lock, since it only queues; it is the
            // task thread that blocks.
            system.controller()->exposureAmountChangedFromUI(0.5f);
            // The command waits for this reader, however long the task thread takes to get there.
            QVERIFY2(waitFor([&] { return system.controller()->modelStateLock()->waitingWriters() == 1; },
                             ModelAnswerMs),
                     waited("system.controller()->modelStateLock()->waitingWriters() == 1", ModelAnswerMs));
            // Means something only because a writer is known to be waiting: the command has been
            // reached and held back, not merely delayed.
            QCOMPARE(exposure.size(), 0);
        }
        // The block's end released the lock, which lets the command run.
        QVERIFY(exposure.wait(ModelAnswerMs));
        QCOMPARE(exposure.first().first().toFloat(), 0.5f);
    }
};

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
