/*
 * Finds the video files below a folder and sends them out as rows while the walk goes on. scan
 * makes a row for each match, queues its metadata lookup and hands the row over at once; a stop
 * request or a cancelled overlay ends the loop early, but loadingFinished still follows. A stopped
 * scanner stays stopped, as nothing sets m_running back.
 */
#include "ui/VLVideoScanner.h"

#include "media/MetadataManager.h"
#include "media/VideoFileTest.h"
#include "records/ListItemRole.h"
#include "ui/LoadingOverlay.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QTreeWidgetItem>
#include <QtConcurrent/QtConcurrentRun>

namespace Velora {

VLVideoScanner::VLVideoScanner(const QDir& folder, const LoadingOverlay* overlay, int generation)
    : m_folder(folder.absolutePath()), m_overlay(overlay), m_generation(generation)
{
}

VLVideoScanner::~VLVideoScanner()
{
    // Rows handed over have left m_pending, so only undelivered ones are freed here.
    qDeleteAll(m_pending);
}

QTreeWidgetItem* VLVideoScanner::makeRow(const QFileInfo& file)
{
    const QString path = file.filePath();
    auto* row = new QTreeWidgetItem(0);
    row->setData(0, SourcePathRole, path);
    row->setData(0, ModifiedTextRole, file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The id depends on the path alone: a later scan gives a file at the same path the same id.
    row->setData(0, AssetIdRole, QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5));
    row->setText(0, file.fileName());
    row->setToolTip(0, path);
    return row;
}

void VLVideoScanner::requestMetadata(const QFileInfo& file)
{
    QtConcurrent::run([file] { MetadataManager::instance()->getMetadata(file); });
}

void VLVideoScanner::scan()
{
    m_finished = false;
    // No FollowSymlinks: a link loop is never entered. Files alone: FIFOs and devices are not
    // listed, so no reader ever blocks opening one.
    QDirIterator entries(m_folder, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext() && !shouldStop()) {
        // Lets a needToStop queued to this thread run during the walk.
        QCoreApplication::processEvents();
        entries.next();
        const QFileInfo file = entries.fileInfo();
        if (!file.isFile() || !VideoFileTest::isVideoFile(file.fileName(), file.filePath()))
            continue;
        m_pending.append(makeRow(file));
        requestMetadata(file);
        handOver();
    }
    handOver();
    // Set before the signal, so that a receiver finds isFinished true.
    m_finished = true;
    emit loadingFinished(m_generation);
}

void VLVideoScanner::needToStop()
{
    m_running = false;
}

bool VLVideoScanner::shouldStop() const
{
    return !m_running.load() || (m_overlay && m_overlay->isCancelled());
}

void VLVideoScanner::handOver()
{
    emit resultsReady(m_generation, m_pending);
    m_pending.clear();
}

} // namespace Velora
