/*
 * Runs the export jobs one after the other and reports on them by signals. The jobs and settings
 * are set first, then computeTotals announces the range, then run takes each job off the list,
 * announces its output path, and skips it or exports it through an ExportJob of its own. Path,
 * existence test and export share the base name that outputBaseName gives the job. The atomic
 * m_running is read between jobs and is also handed to each ExportJob.
 */
#include "render/RenderManager.h"

#include "model/StateLock.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/ExportJob.h"
#include "render/ExportNaming.h"
#include "render/PendingOutput.h"
#include "render/RenderStatus.h"
#include "render/t_OutputSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace Velora {

namespace {

void writeText(const char* text)
{
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls: write and raise. SA_RESETHAND has restored the default action
// by now, so raising the signal again ends the process as it would have ended without us.
extern "C" void renderSignalHandler(int signalNumber)
{
    writeText("Render Manager Handler: Caught signal: ");
    if (signalNumber == SIGSEGV)
        writeText("SIGSEGV");
    else if (signalNumber == SIGABRT)
        writeText("SIGABRT");
    writeText("\n");
    // A signal is blocked while its own handler runs, so this one stays pending and takes its
    // default action when the handler returns.
    raise(signalNumber);
}

} // namespace

RenderManager::RenderManager()
{
    // A queued connection can carry the pointer type only once it is registered by this name.
    qRegisterMetaType<const QUuid*>("const QUuid*");
}

RenderManager::~RenderManager() = default;

void RenderManager::setJobs(std::unique_ptr<QList<const SequenceItem*>> jobs)
{
    m_jobs = std::move(jobs);
}

void RenderManager::setSettings(std::unique_ptr<t_OutputSettings> settings)
{
    m_settings = std::move(settings);
}

void RenderManager::computeTotals()
{
    m_totalFrames = 0;
    if (m_jobs) {
        const StateLock::ReadGuard lock(m_stateLock);
        for (const SequenceItem* job : *m_jobs)
            m_totalFrames += job ? job->frameCount() : 0;
    }
    // The range goes out before the value, so that the zero lands in the new range. A null job
    // adds no frames.
    emit totalProgressRangedChanged(0, m_totalFrames);
    emit totalProgressUpdated(0);
}

void RenderManager::installSignalHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = renderSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (const int signalNumber : {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT})
            sigaction(signalNumber, &action, nullptr);
    });
}

// Empties the job list as it goes. finishedAll is sent in every case: after the last job, after a
// stop, and when there were no jobs.
void RenderManager::run()
{
    installSignalHandler();
    // What a killed run left in the destination: only temporaries of ours whose process ended.
    if (m_settings && m_settings->destination)
        PendingOutput::removeStale(*m_settings->destination);
    while (m_running) {
        if (!m_jobs || m_jobs->isEmpty())
            break;
        const SequenceItem* job = m_jobs->takeFirst();
        if (!job)
            continue;
        // Sent before the skip test, so a skipped clip also has its path shown. This is also where
        // the job gets its base name.
        emit outputChosen(&job->getUuid(), outputPath(job));
        if (!outputAllowed(job)) {
            emit singleProgressUpdated(&job->getUuid(), int(RenderStatus::Skipped));
            continue;
        }
        // A new object for each job, so its connections end with it and nothing carries over from
        // one clip to the next.
        ExportJob exportJob(&m_running, m_surface);
        exportJob.setStateLock(m_stateLock);
        connect(&exportJob, &ExportJob::progressUpdated, this, &RenderManager::progressUpdated);
        connect(&exportJob, &ExportJob::rangeTaken, this, &RenderManager::rangeTaken);
        if (!exportJob.run(job, m_settings.get(), outputBaseName(job)))
            emit failureReason(&job->getUuid(), exportJob.errorText());
        else if (!exportJob.notice().isEmpty())
            emit exportNotice(&job->getUuid(), exportJob.notice());
    }
    emit finishedAll();
    QCoreApplication::processEvents();
}

QString RenderManager::outputBaseName(const SequenceItem* job)
{
    // The name is asked for several times for one job. Without this lookup the second call would
    // find the job's own name taken and answer with "_2".
    const auto given = m_baseNames.constFind(job);
    if (given != m_baseNames.constEnd())
        return *given;
    const AssetMetadata* asset = job->getAsset();
    const QString base = ExportNaming::baseNameOf(asset ? asset->name : QString());
    QString name = base;
    // Three clips with the base "shot" become "shot", "shot_2" and "shot_3"; a number that another
    // clip's own base already took is passed over.
    for (int n = 2; m_takenNames.contains(name); ++n)
        name = QStringLiteral("%1_%2").arg(base).arg(n);
    m_takenNames.insert(name);
    m_baseNames.insert(job, name);
    return name;
}

QString RenderManager::outputPath(const SequenceItem* job)
{
    const AssetMetadata* asset = job->getAsset();
    const ExportNaming naming(m_settings && m_settings->destination ? *m_settings->destination : QString(),
                              asset ? asset->name : QString(), outputBaseName(job));
    // Without settings the path is that of a movie.
    return naming.exportPath(!m_settings || m_settings->movie);
}

bool RenderManager::outputAllowed(const SequenceItem* job)
{
    if (!m_settings || !m_settings->skipExisting)
        return true;
    return !QFileInfo::exists(outputPath(job));
}

void RenderManager::progressUpdated(const QUuid* uuid, int value)
{
    // The value counts frames within one clip, so it can't be added to the run's total; each
    // positive report adds one frame instead. Reports of 1, 2, 3, -41 and -42 raise the total by
    // 3, as the statuses are negative.
    if (value > 0)
        ++m_framesDone;
    emit singleProgressUpdated(uuid, value);
    emit totalProgressUpdated(m_framesDone);
}

} // namespace Velora
