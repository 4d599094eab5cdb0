#pragma once

#include <QDir>
#include <QList>
#include <QObject>

#include <atomic>

class QFileInfo;
class QTreeWidgetItem;

namespace Velora {

class LoadingOverlay;

// Walks one folder and its subfolders on a thread of its own and hands the video files over as
// media-list rows. Each scan carries the generation number the clip browser gave it, so that
// rows still queued from an earlier scan can be told apart from the current one's.
class VLVideoScanner : public QObject
{
    Q_OBJECT
public:
    VLVideoScanner(const QDir& folder, const LoadingOverlay* overlay, int generation);
    ~VLVideoScanner() override;

    int generation() const { return m_generation; }
    bool isFinished() const { return m_finished.load(); }

    // The media-list row of one file: path, modification text, asset id, name and tool tip.
    static QTreeWidgetItem* makeRow(const QFileInfo& file);
    // Starts the metadata lookup of the file on the global pool without waiting for it.
    static void requestMetadata(const QFileInfo& file);

Q_SIGNALS:
    // Ownership of the rows passes to the receiver.
    void resultsReady(int generation, QList<QTreeWidgetItem*> rows);
    void loadingFinished(int generation);

public Q_SLOTS:
    void scan();
    // Safe from any thread; the walk stops before its next entry.
    void needToStop();

private:
    bool shouldStop() const;
    void handOver();

    std::atomic_bool m_running{true};
    std::atomic_bool m_finished{false};
    QString m_folder;
    const LoadingOverlay* m_overlay;
    int m_generation;
    QList<QTreeWidgetItem*> m_pending;
};

} // namespace Velora
