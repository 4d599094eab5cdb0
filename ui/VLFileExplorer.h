#pragma once

#include "ui/VolumeSource.h"

#include <QDir>
#include <QFrame>
#include <QStringList>
#include <QThread>

#include <memory>

class QModelIndex;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace Velora {

namespace Ui {
class VLFileExplorer;
}

class Controller;
class LoadingOverlay;
class VLFileModel;
class VLMediaListWidget;
class VLShotItemDelegate;
class VLShotListWidget;
class VLVideoScanner;

// The clip browser: the places (volumes, home, favourites) and the folder view on the left,
// the clips of the opened folder in the middle, the project's shot list on the right.
class VLFileExplorer : public QFrame
{
    Q_OBJECT
public:
    // The favourite folders the settings file keeps: far more than anyone chooses, the bound a
    // damaged settings file is read to.
    static constexpr int MaxFavorites = 5000;

    explicit VLFileExplorer(QWidget* parent = nullptr,
                            VolumeSource::Lister volumes = VolumeSource::mountedVolumes);
    ~VLFileExplorer() override;

    // The shot list's requests go to the Controller and its reports come back to the list.
    void setController(Controller* controller);

    QTreeWidget* volumeList() const;
    QTreeView* folderList() const;
    VLMediaListWidget* mediaList() const;
    VLShotListWidget* shotList() const;
    VolumeSource* volumeSource() { return &m_volumes; }
    const VLVideoScanner* scanner() const { return m_scanner; }
    QStringList favorites() const { return m_favorites; }

    // Adds a folder under "Favorites"; false when the volume list has that path already, or
    // (with a message) when the favourites are full.
    bool addFavorite(const QString& path);
    void removeFavorite(const QString& path);
    QTreeWidgetItem* findVolumeItem(const QString& path) const;
    void openFolder(const QDir& dir);
    // Deletes the folder when it is this program's own cache folder, and refuses anything else.
    static bool removeCacheFolder(const QString& path);

public Q_SLOTS:
    void addFavFolder();
    void clearCacheFolder();
    void volumeItemClicked(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void folderItemClicked(const QModelIndex& index);
    void videoScanFinished(int generation);
    void showContextMenu(const QPoint& pos);
    void clipListModeToggled(bool checked);
    void shotListModeToggled(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    void buildForm();
    void initializeVolumeListRootItems();
    void loadFavoritesFromFile();
    void saveFavoritesToFile() const;
    void addItemToVolumeListFromPath(const QString& path, bool isFavorite);
    void addDisk(const QString& path);
    void removeFolder(const QString& path, bool favoriteOnly);
    void addFolder(const QString& path, bool isFavorite, bool isDisk);
    void clearMediaList();
    void stopScan();
    void scanResults(int generation, const QList<QTreeWidgetItem*>& rows);
    void setTreesEnabled(bool enabled);

    std::unique_ptr<Ui::VLFileExplorer> m_ui;
    VLFileModel* m_fileModel = nullptr;
    QStringList m_favorites;
    LoadingOverlay* m_overlay = nullptr;
    QThread m_scanThread;
    VLVideoScanner* m_scanner = nullptr;
    // Raised for every scan; rows and notices of an older scan are dropped on arrival.
    int m_generation = 0;
    VolumeSource m_volumes;

    VLShotItemDelegate* m_mediaDelegate = nullptr;
    VLShotItemDelegate* m_shotDelegate = nullptr;
};

} // namespace Velora
