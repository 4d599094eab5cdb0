#include "model/StateLock.h"
#include "records/OwnTemporaryName.h"
#include "render/ExportJob.h"
#include "render/RenderManager.h"
#include "render/RenderStatus.h"
#include "render/t_OutputSettings.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QOffscreenSurface>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Done = int(RenderStatus::Done);
constexpr int Failed = int(RenderStatus::Failed);
constexpr int Skipped = int(RenderStatus::Skipped);
const char ChildVariable[] = "VELORA_RENDER_UNTIL_KILLED";

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

std::unique_ptr<t_OutputSettings> outputSettings(const QString& destination, int format, bool overwrite)
{
    return ExportHarness::outputSettings(destination, format, QSize(64, 36), overwrite);
}

// One run as the render page makes it: the manager on a thread of its own, its reports
// received queued on this thread.
struct ManagerRun
{
    // stateLock: the lock the jobs read their clips under, given after the totals are counted.
    ManagerRun(const QList<const SequenceItem*>& jobs, std::unique_ptr<t_OutputSettings> settings,
               QOffscreenSurface* surface, StateLock* stateLock = nullptr)
    {
        QThread thread;
        auto owned = std::make_unique<RenderManager>();
        RenderManager* manager = owned.get();
        manager->moveToThread(&thread);
        QObject receiver;
        QObject::connect(manager, &RenderManager::singleProgressUpdated, &receiver,
                         [this](const QUuid* uuid, int status) { statuses[*uuid] << status; });
        QObject::connect(manager, &RenderManager::totalProgressUpdated, &receiver,
                         [this](int value) { totals << value; });
        QObject::connect(manager, &RenderManager::totalProgressRangedChanged, &receiver,
                         [this](int, int max) { range = max; });
        QObject::connect(manager, &RenderManager::finishedAll, &receiver, [this] { finished = true; });
        manager->setSettings(std::move(settings));
        manager->setJobs(std::make_unique<QList<const SequenceItem*>>(jobs));
        manager->setSurface(surface);
        manager->computeTotals();
        manager->setStateLock(stateLock);
        QObject::connect(&thread, &QThread::started, manager, &RenderManager::run);
        thread.start(QThread::HighPriority);
        // The callers check that it finished.
        if (!QTest::qWaitFor([this] { return finished || QTest::currentTestFailed(); }, EventWaitMs))
            qWarning("The run did not finish");
        thread.quit();
        thread.wait();
        framesDone = manager->framesDone();
        totalFrames = manager->totalFrames();
    }

    QMap<QUuid, QList<int>> statuses;
    QList<int> totals;
    int range = -1;
    bool finished = false;
    int framesDone = 0;
    int totalFrames = 0;
};

} // namespace

class TestRenderManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    QString m_clips;

    std::unique_ptr<OwnedClip> clip(const QString& name, int frames, const QString& extension = "mp4")
    {
        ClipFactory::Clip made = ExportHarness::tinyClip(frames);
        made.extension = extension;
        return std::make_unique<OwnedClip>(ExportHarness::asset(m_clips, name, made));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ExportHarness::startUpServices());
        m_clips = TestEnvironment::scratchFolder("clips");
        m_surface.reset(ExportJob::createSurface());
        QVERIFY(m_surface->isValid());
    }
    void cleanupTestCase()
    {
        m_surface.reset();
        ExportHarness::shutDownServices();
    }

    void failedJobDoesNotStopTheRun()
    {
        const auto first = clip("first", 4);
        const auto missing = clip("missing", 3);
        const auto third = clip("third", 5);
        QVERIFY(first->asset && missing->asset && third->asset);
        QVERIFY(QFile::remove(missing->asset->path));
        const QString destination = TestEnvironment::scratchFolder("three jobs");
        const ManagerRun run({&first->item, &missing->item, &third->item},
                             outputSettings(destination, 2, true), m_surface.get());
        QVERIFY(run.finished);
        QCOMPARE(run.statuses.value(first->item.getUuid()).last(), Done);
        QCOMPARE(run.statuses.value(missing->item.getUuid()).last(), Failed);
        QCOMPARE(run.statuses.value(third->item.getUuid()).last(), Done);
        // Every positive report counts one frame, and a finished movie tops up to its count.
        QCOMPARE(run.range, 12);
        QCOMPARE(run.totalFrames, 12);
        QCOMPARE(run.framesDone, 9);
        QCOMPARE(run.totals.last(), 9);
        QVERIFY(QFile::exists(destination + "/first.mov"));
        QVERIFY(QFile::exists(destination + "/third.mov"));
        QVERIFY(!QFile::exists(destination + "/missing.mov"));
    }

    // A job copies its clip and grade under the Model's lock: while a command holds it the job
    // waits, and it goes on once the command lets go.
    void jobCopiesItsClipUnderTheModelsLock()
    {
        const auto locked = clip("locked", 3);
        QVERIFY(locked->asset);
        StateLock lock;
        lock.lockForWrite();
        bool held = true;
        bool waitedFor = false;
        QTimer command;
        QObject::connect(&command, &QTimer::timeout, [&] {
            if (held && lock.waitingReaders() > 0) {
                waitedFor = true;
                held = false;
                lock.unlock();
            }
        });
        command.start(5);
        const QString destination = TestEnvironment::scratchFolder("locked");
        const ManagerRun run({&locked->item}, outputSettings(destination, 2, true), m_surface.get(), &lock);
        if (held)
            lock.unlock();
        QVERIFY(run.finished);
        QVERIFY2(waitedFor, "the job read its clip while a command held the Model's lock");
        QCOMPARE(run.statuses.value(locked->item.getUuid()).last(), Done);
    }

    void existingOutputIsSkipped_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("last");
        QTest::newRow("movie of another extension, overwrite off") << 0 << false << "A001.mov" << Skipped;
        QTest::newRow("movie, overwrite on") << 0 << true << "A001.mov" << Done;
        QTest::newRow("image sequence folder, overwrite off") << 3 << false << "A001/" << Skipped;
        QTest::newRow("movie, overwrite off, nothing there") << 1 << false << "" << Done;
    }
    void existingOutputIsSkipped()
    {
        QFETCH(int, format);
        QFETCH(bool, overwrite);
        QFETCH(QString, existing);
        QFETCH(int, last);
        const auto source = clip("A001", 3, "MP4");
        QVERIFY(source->asset);
        QCOMPARE(source->asset->name, QString("A001.MP4"));
        const QString destination =
            TestEnvironment::scratchFolder(QString("skip %1").arg(QTest::currentDataTag()));
        const QByteArray placeholder("not a movie");
        if (existing.endsWith('/')) {
            QVERIFY(QDir().mkpath(destination + "/" + existing));
        } else if (!existing.isEmpty()) {
            QFile file(destination + "/" + existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(placeholder);
        }
        const ManagerRun run({&source->item}, outputSettings(destination, format, overwrite),
                             m_surface.get());
        QVERIFY(run.finished);
        const QList<int> statuses = run.statuses.value(source->item.getUuid());
        QCOMPARE(statuses.last(), last);
        if (last == Skipped) {
            // A skipped clip reports nothing else and its output stays as it was.
            QCOMPARE(statuses, QList<int>{Skipped});
            if (format == 0) {
                QFile file(destination + "/A001.mov");
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), placeholder);
            }
        }
    }

    void cancelledBeforeTheRunStartsNoJob()
    {
        const auto source = clip("early", 3);
        QVERIFY(source->asset);
        RenderManager manager;
        manager.setJobs(
            std::make_unique<QList<const SequenceItem*>>(QList<const SequenceItem*>{&source->item}));
        manager.setSettings(outputSettings(TestEnvironment::scratchFolder("early"), 0, true));
        manager.setSurface(m_surface.get());
        int reports = 0;
        connect(&manager, &RenderManager::singleProgressUpdated, [&] { ++reports; });
        bool finished = false;
        connect(&manager, &RenderManager::finishedAll, [&] { finished = true; });
        manager.stop();
        manager.run();
        QVERIFY(finished);
        QCOMPARE(reports, 0);
    }

    // A run killed in the middle of a clip leaves nothing under the clip's own name, only a
    // temporary of ours, which the next run in the destination removes before it writes.
    void killedRunLeavesOnlyOurTemporary_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("movie") << 2;
        QTest::newRow("image sequence") << 3;
    }
    void killedRunLeavesOnlyOurTemporary()
    {
        QFETCH(int, format);
        // Noise, so that the movie reaches the disk as it goes: flat pictures coded to a few
        // hundred bytes each stay in the muxer's buffer until the end.
        const QString noisy = ClipFactory::make(
            "killed.mp4",
            {"-f", "lavfi", "-i", "nullsrc=size=64x36:rate=25,geq=random(1)*255:128:128", "-frames:v", "1500",
             "-c:v", "libx264", "-crf", "8", "-g", "10", "-pix_fmt", "yuv420p"});
        QVERIFY(!noisy.isEmpty());
        auto record = std::make_unique<AssetMetadata>();
        QVERIFY(ExportHarness::fillAsset(noisy, record.get()));
        const auto source = std::make_unique<OwnedClip>(std::move(record));
        const QString destination =
            TestEnvironment::scratchFolder(QString("killed %1").arg(QTest::currentDataTag()));
        QVERIFY(write(destination + "/killed.mov.backup", "the user's"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ChildVariable,
                           QString("%1|%2|%3").arg(format).arg(destination, source->asset->path));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted(EventWaitMs));
        // Killed once it has written a part: some pictures, or the movie's first 64 kB.
        const auto written = [&] {
            for (const QFileInfo& entry :
                 QDir(destination).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (!entry.fileName().contains(OwnTemporaryName::RenderMark))
                    continue;
                if (entry.isDir() ? QDir(entry.filePath()).entryList(QDir::Files).size() >= 3
                                  : entry.size() > 4096)
                    return true;
            }
            return false;
        };
        QVERIFY2(QTest::qWaitFor(written, EventWaitMs), qPrintable(entries(destination).join(' ')));
        child.kill();
        QVERIFY(child.waitForFinished(EventWaitMs));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList left = entries(destination);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.first(), QString("killed.mov.backup"));
        QVERIFY2(left.last().startsWith(QString(format == 3 ? "killed" : "killed.mov") +
                                        OwnTemporaryName::RenderMark),
                 qPrintable(left.last()));

        const ManagerRun run({&source->item}, outputSettings(destination, format, true), m_surface.get());
        QVERIFY(run.finished);
        QCOMPARE(run.statuses.value(source->item.getUuid()).last(), Done);
        QCOMPARE(entries(destination),
                 (QStringList{format == 3 ? "killed" : "killed.mov", "killed.mov.backup"}));
        if (format == 3)
            QCOMPARE(QDir(destination + "/killed").entryList(QDir::Files).size(), 1500);
    }

    // Overwriting allowed, a run cancelled in the middle of a clip leaves the clip's earlier
    // output as it was: the new one would have taken its place only once complete.
    void cancelKeepsTheEarlierOutput_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("movie") << 2;
        QTest::newRow("image sequence") << 3;
    }
    void cancelKeepsTheEarlierOutput()
    {
        QFETCH(int, format);
        const auto source = clip("again", 60);
        QVERIFY(source->asset);
        const QString destination =
            TestEnvironment::scratchFolder(QString("cancelled %1").arg(QTest::currentDataTag()));
        const QString earlier = destination + (format == 3 ? "/again/again.000000.tiff" : "/again.mov");
        QVERIFY(QDir().mkpath(QFileInfo(earlier).path()));
        QVERIFY(write(earlier, "the earlier export"));
        const std::unique_ptr<t_OutputSettings> settings(outputSettings(destination, format, true));
        const ExportRun run(&source->item, settings.get(), m_surface.get(), 5);
        QVERIFY(run.result);
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the earlier export"));
        QCOMPARE(entries(destination), QStringList{format == 3 ? "again" : "again.mov"});
        if (format == 3)
            QCOMPARE(entries(destination + "/again"), QStringList{"again.000000.tiff"});
    }

    void signalHandlerNamesTheSignalAndEndsTheProgram_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("SIGABRT") << int(SIGABRT)
                                 << QByteArray("Render Manager Handler: Caught signal: SIGABRT\n");
        QTest::newRow("SIGSEGV") << int(SIGSEGV)
                                 << QByteArray("Render Manager Handler: Caught signal: SIGSEGV\n");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QByteArray("Render Manager Handler: Caught signal: \n");
        QTest::newRow("SIGINT") << int(SIGINT) << QByteArray("Render Manager Handler: Caught signal: \n");
    }
    void signalHandlerNamesTheSignalAndEndsTheProgram()
    {
        QFETCH(int, signalNumber);
        QFETCH(QByteArray, text);
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only async-signal-safe calls in the child of a threaded program.
            dup2(pipeEnds[1], STDERR_FILENO);
            RenderManager::installSignalHandler();
            raise(signalNumber);
            _exit(0);
        }
        close(pipeEnds[1]);
        QByteArray written;
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            written.append(buffer, int(n));
        close(pipeEnds[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signalNumber);
        QCOMPARE(written, text);
    }
};

// The child of killedRunLeavesOnlyOurTemporary: a run of one clip that goes on until killed.
int renderUntilKilled(const QString& job)
{
    const QStringList parts = job.split(QLatin1Char('|'));
    if (parts.size() != 3 || !ExportHarness::startUpServices())
        return 1;
    std::unique_ptr<QOffscreenSurface> surface(ExportJob::createSurface());
    auto record = std::make_unique<AssetMetadata>();
    if (!ExportHarness::fillAsset(parts[2], record.get()))
        return 1;
    const OwnedClip source(std::move(record));
    // A movie at a size that takes its time, written out as it goes.
    const int format = parts[0].toInt();
    const QSize size = format == 3 ? QSize(64, 36) : QSize(1280, 720);
    const ManagerRun run({&source.item}, ExportHarness::outputSettings(parts[1], format, size),
                         surface.get());
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable))
        return renderUntilKilled(qEnvironmentVariable(ChildVariable));
    TestRenderManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rendermanager.moc"
