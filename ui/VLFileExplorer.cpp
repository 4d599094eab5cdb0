/*
 * Browses places, folders and clips, and hosts the shot list beside them. Choosing a row in the
 * volume tree re-roots the folder tree, and clicking a folder there starts a VLVideoScanner on
 * m_scanThread, whose rows come back by signal into the media list. One scanner exists at a time,
 * and m_generation numbers the scans so that late rows of a replaced one are recognised and freed.
 * Favourites live as tree rows, in m_favorites and in the settings file, and a change has to reach
 * all three. setController joins the shot list to the Controller.
 */
#include "ui/VLFileExplorer.h"

#include "media/VideoFileTest.h"
#include "model/Controller.h"
#include "records/ListItemRole.h"
#include "records/UserSettings.h"
#include "ui/LoadingOverlay.h"
#include "ui/VLFileModel.h"
#include "ui/VLMediaListWidget.h"
#include "ui/VLShotItemDelegate.h"
#include "ui/VLShotListWidget.h"
#include "ui/VLVideoScanner.h"
#include "ui_VLFileExplorer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDragLeaveEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTreeView>
#include <QTreeWidget>

namespace Velora {

namespace {

// Positions of the top-level rows in the volume tree; they must match the order of the titles
// added in initializeVolumeListRootItems.
enum Header
{
    VolumesHeader = 0,
    HomeHeader = 1,
    FavoritesHeader = 2
};

// A volume's label, only for the root of a volume.
QString volumeLabel(const QString& path)
{
    // QStorageInfo accepts any path on a volume, so the root has to be compared: /media/card/clips
    // on a volume mounted at /media/card gets no label.
    const QStorageInfo volume(path);
    if (!volume.isValid() || QDir(volume.rootPath()) != QDir(path))
        return QString();
    return volume.name().left(256).trimmed();
}

QIcon checkedIcon(const QIcon& icon)
{
    if (icon.isNull())
        qDebug() << "No Ico";
    return icon;
}

// A place under one of the headers: the path as role and tool tip.
void addPlace(QTreeWidgetItem* header, const QString& text, const QString& path, bool isFavorite,
              const QIcon& icon)
{
    // The header row owns the new item. The path stored under SourcePathRole is what
    // findVolumeItem, removeFolder and volumeItemClicked go by, not the text shown.
    auto* item = new QTreeWidgetItem(header);
    item->setText(0, text);
    item->setData(0, SourcePathRole, path);
    item->setData(0, FavoriteRole, isFavorite);
    item->setToolTip(0, path);
    item->setIcon(0, checkedIcon(icon));
}

// The volume label of the folder, or its name when it is no volume root.
QString folderText(const QString& path)
{
    const QString label = volumeLabel(path);
    return label.isEmpty() ? QFileInfo(path).fileName() : label;
}

// Makes a list's two mode buttons act as an exclusive pair. Checked means icon mode, so the other
// button is unchecked with its signals blocked, and the reset makes the view lay out its rows
// again with the delegate's new setting.
void toggleModeButtons(QPushButton* other, bool checked, VLShotItemDelegate* delegate,
                       QAbstractItemView* view)
{
    const bool blocked = other->blockSignals(true);
    other->setChecked(!checked);
    other->blockSignals(blocked);
    delegate->setCompact(!checked);
    view->reset();
}

} // namespace

VLFileExplorer::VLFileExplorer(QWidget* parent, VolumeSource::Lister volumes)
    : QFrame(parent), m_ui(std::make_unique<Ui::VLFileExplorer>()), m_volumes(nullptr, std::move(volumes))
{
    buildForm();
    m_fileModel = new VLFileModel(this);
    m_ui->folderList->setModel(m_fileModel);
    for (int column = 1; column <= 3; ++column)
        m_ui->folderList->hideColumn(column);
    // Needs the file model for its icons, and must come before the favourites, whose rows hang
    // under a header created here.
    initializeVolumeListRootItems();
    loadFavoritesFromFile();
    m_mediaDelegate = new VLShotItemDelegate(this);
    m_shotDelegate = new VLShotItemDelegate(this);
    m_ui->mediaList->setItemDelegate(m_mediaDelegate);
    m_ui->shotList->setItemDelegate(m_shotDelegate);

    // The slots use the model, the header rows and the delegates, so they are connected once all
    // of these exist.
    connect(m_ui->volumeList, &QTreeWidget::currentItemChanged, this, &VLFileExplorer::volumeItemClicked);
    connect(m_ui->folderList, &QTreeView::clicked, this, &VLFileExplorer::folderItemClicked);
    connect(m_ui->volumeList, &QWidget::customContextMenuRequested, this, &VLFileExplorer::showContextMenu);
    connect(m_ui->clipIconModeButton, &QPushButton::toggled, this, &VLFileExplorer::clipListModeToggled);
    connect(m_ui->shotIconModeButton, &QPushButton::toggled, this, &VLFileExplorer::shotListModeToggled);
    connect(&m_volumes, &VolumeSource::volumeArrived, this, [this](const QString& path) {
        qDebug() << "Drive" << path << "connected";
        // A volume that already has a row, under any header, does not get a second one.
        if (!findVolumeItem(path))
            addFolder(path, false, true);
    });
    connect(&m_volumes, &VolumeSource::volumeRemoved, this, [this](const QString& path) {
        qDebug() << "Drive" << path << "removed";
        removeFolder(path, false);
    });

    // Done after the connects so that the selection reaches volumeItemClicked and opens the first
    // volume. With no volumes child(0) is null and the folder tree is left as it is.
    if (QTreeWidgetItem* firstDrive = m_ui->volumeList->topLevelItem(VolumesHeader)->child(0))
        m_ui->volumeList->setCurrentItem(firstDrive);
}

VLFileExplorer::~VLFileExplorer()
{
    stopScan();
    // Batches the stopped scan posted but this browser never took: an older generation frees them.
    ++m_generation;
    // Signals from the scan thread wait as MetaCall events for this object. Delivering them now
    // runs scanResults, which deletes the rows; left in the queue they would be discarded with the
    // receiver and the rows would leak.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    saveFavoritesToFile();
    delete m_overlay;
}

QTreeWidget* VLFileExplorer::volumeList() const
{
    return m_ui->volumeList;
}

QTreeView* VLFileExplorer::folderList() const
{
    return m_ui->folderList;
}

VLMediaListWidget* VLFileExplorer::mediaList() const
{
    return m_ui->mediaList;
}

VLShotListWidget* VLFileExplorer::shotList() const
{
    return m_ui->shotList;
}

// Refreshes and resets flow from the controller to the shot list; drops, deletions and command
// groups flow back. Connections are added and never removed, so a second call with the same
// controller would make each signal arrive twice.
void VLFileExplorer::setController(Controller* controller)
{
    connect(controller, &Controller::sequenceItemListShouldRefresh, m_ui->shotList,
            &VLShotListWidget::shotListChanged);
    connect(controller, &Controller::listShouldReset, m_ui->shotList, &VLShotListWidget::fullReset);
    connect(m_ui->shotList, &VLShotListWidget::shotDropInsideShotList, controller,
            &Controller::shotToBeAddedToShotList);
    connect(m_ui->shotList, &VLShotListWidget::shotSelectedForDeletion, controller,
            &Controller::shotToBeDeletedFromShotList);
    connect(m_ui->shotList, &VLShotListWidget::notifyGroupOfCommands, controller,
            &Controller::groupOfCommandsTriggered);
}

void VLFileExplorer::buildForm()
{
    m_ui->setupUi(this);
    m_ui->splitter->setSizes({250, 800});

    // The list-mode buttons do not switch anything themselves: they toggle the icon-mode button,
    // whose toggled signal is the one place where the mode changes.
    connect(m_ui->clipListModeButton, &QPushButton::clicked, m_ui->clipIconModeButton, &QPushButton::toggle);
    connect(m_ui->shotListModeButton, &QPushButton::clicked, m_ui->shotIconModeButton, &QPushButton::toggle);
}

void VLFileExplorer::initializeVolumeListRootItems()
{
    for (const char* title : {"Volumes", "Home Directory", "Favorites"})
        m_ui->volumeList->addTopLevelItem(new QTreeWidgetItem(QStringList(tr(title))));
    for (const QString& path : m_volumes.volumes())
        addDisk(path);
    const QString home = QDir::homePath();
    addPlace(m_ui->volumeList->topLevelItem(HomeHeader), folderText(home), home, false,
             m_fileModel->iconProvider()->icon(QFileInfo(home)));
    m_ui->volumeList->expandAll();
}

void VLFileExplorer::addDisk(const QString& path)
{
    qDebug() << "Adding disk to volume list:" << path;
    // A volume labelled CARD at /media/card reads "CARD (/media/card)"; without a label only the
    // part in brackets is left.
    addPlace(m_ui->volumeList->topLevelItem(VolumesHeader),
             volumeLabel(path) + QStringLiteral(" (") + path + QStringLiteral(")"), path, false,
             m_fileModel->iconProvider()->icon(QFileIconProvider::Drive));
}

void VLFileExplorer::addItemToVolumeListFromPath(const QString& path, bool isFavorite)
{
    qDebug() << "Added item to volume list:" << path;
    addPlace(m_ui->volumeList->topLevelItem(FavoritesHeader), folderText(path), path, isFavorite,
             isFavorite ? QIcon(QStringLiteral(":/ico/favorites"))
                        : m_fileModel->iconProvider()->icon(QFileInfo(path)));
}

void VLFileExplorer::loadFavoritesFromFile()
{
    UserSettings settings;
    settings.beginGroup(QStringLiteral("Favorite"));
    const QStringList paths = UserSettings::readStringArray(settings, QStringLiteral("Folders"),
                                                            QStringLiteral("Path"), MaxFavorites);
    settings.endGroup();
    // Rows and m_favorites are filled directly rather than through addFolder, which would rewrite
    // the settings file for each entry being read.
    for (const QString& path : paths) {
        qDebug() << "From ini to add: " << path;
        addItemToVolumeListFromPath(path, true);
        m_favorites << path;
    }
}

void VLFileExplorer::saveFavoritesToFile() const
{
    UserSettings settings;
    // The old group goes first; otherwise saving three folders over five would leave the last two
    // entries behind in the file.
    settings.remove(QStringLiteral("Favorite"));
    settings.beginGroup(QStringLiteral("Favorite"));
    const int count = int(m_favorites.size());
    settings.beginWriteArray(QStringLiteral("Folders"), count);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Path"), m_favorites.at(i));
    }
    settings.endArray();
    settings.endGroup();
}

void VLFileExplorer::addFolder(const QString& path, bool isFavorite, bool isDisk)
{
    if (isFavorite) {
        m_favorites << path;
        saveFavoritesToFile();
    }
    if (isDisk)
        addDisk(path);
    else
        addItemToVolumeListFromPath(path, isFavorite);
}

bool VLFileExplorer::addFavorite(const QString& path)
{
    // Turns away an empty path, a bare "/" and a path that already has a row anywhere in the tree,
    // be it a volume, the home folder or a favourite.
    if (path.size() <= 1 || findVolumeItem(path))
        return false;
    // Refused now rather than dropped from the settings file later.
    if (m_favorites.size() >= MaxFavorites) {
        QMessageBox::warning(this, QStringLiteral("Velora"),
                             tr("You have %1 favourite folders, as many as Velora keeps. Remove one to add "
                                "%2.")
                                 .arg(MaxFavorites)
                                 .arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Ok);
        return false;
    }
    addFolder(path, true, false);
    return true;
}

void VLFileExplorer::removeFavorite(const QString& path)
{
    // Only rows flagged as favourites are removed, so a volume or home row with the same path
    // stays.
    removeFolder(path, true);
    m_favorites.removeAll(path);
    saveFavoritesToFile();
}

// Searches the headers and their direct children by exact string, so "/clips" and "/clips/" count
// as different. Headers store no path, which means an empty path would match the first header.
QTreeWidgetItem* VLFileExplorer::findVolumeItem(const QString& path) const
{
    for (int i = 0; i < m_ui->volumeList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_ui->volumeList->topLevelItem(i);
        if (top->data(0, SourcePathRole).toString() == path)
            return top;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->data(0, SourcePathRole).toString() == path)
                return top->child(j);
    }
    return nullptr;
}

void VLFileExplorer::removeFolder(const QString& path, bool favoriteOnly)
{
    qDebug() << "Selected dir to remove:" << path;
    for (int i = 0; i < m_ui->volumeList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_ui->volumeList->topLevelItem(i);
        // Runs backwards because taking a row out shifts the ones after it.
        for (int j = top->childCount() - 1; j >= 0; --j) {
            QTreeWidgetItem* child = top->child(j);
            if (child->data(0, SourcePathRole).toString() != path ||
                (favoriteOnly && !child->data(0, FavoriteRole).toBool()))
                continue;
            // takeChild hands over ownership, hence the delete. The current row then moves to a
            // header, which volumeItemClicked ignores.
            delete top->takeChild(j);
            m_ui->volumeList->clearSelection();
            m_ui->volumeList->setCurrentItem(m_ui->volumeList->topLevelItem(VolumesHeader));
        }
    }
}

void VLFileExplorer::addFavFolder()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QCoreApplication::translate("Velora::VLFileExplorer", "Open Directory"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    qDebug() << "Selected favorite dir:" << dir;
    // A cancelled dialog gives an empty string, which addFavorite turns away.
    addFavorite(dir);
}

// Deletes a folder with everything in it, but only when the path is the application's own cache
// location. Returns false if the path is refused, the folder does not exist or some entry could
// not be removed.
bool VLFileExplorer::removeCacheFolder(const QString& path)
{
    const QString own = QStandardPaths::standardLocations(QStandardPaths::CacheLocation).value(0);
    if (own.isEmpty() || path.isEmpty())
        return false;
    // Compared as cleaned absolute paths, so "own/.." or a link elsewhere is not taken for it.
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (wanted != QDir::cleanPath(QFileInfo(own).absoluteFilePath()) || QFileInfo(wanted).isSymLink() ||
        QDir(wanted) == QDir::home() || QDir(wanted).isRoot())
        return false;
    QDir folder(wanted);
    return folder.exists() && folder.removeRecursively();
}

void VLFileExplorer::clearCacheFolder()
{
    removeCacheFolder(QStandardPaths::standardLocations(QStandardPaths::CacheLocation).value(0));
}

void VLFileExplorer::volumeItemClicked(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    // Headers have no parent and only group rows; current is null when the tree has no current
    // row.
    if (!current || !current->parent())
        return;
    clearMediaList();
    const QString path = current->data(0, SourcePathRole).toString();
    qDebug() << "Volume item clicked:" << path;
    if (QDir(path).exists())
        m_ui->folderList->setRootIndex(m_fileModel->setRootPath(path));
    else
        QMessageBox::warning(this, QStringLiteral("Velora"),
                             tr("The selected path is currently not available."), QMessageBox::Ok);
}

void VLFileExplorer::folderItemClicked(const QModelIndex& index)
{
    const QString path = index.data(SourcePathRole).toString();
    qDebug() << "Item clicked:" << path;
    const QFileInfo entry(path);
    // A clicked file is shown alone without a scan; one that is not a video leaves the media list
    // empty.
    if (!entry.isDir()) {
        clearMediaList();
        qDebug() << entry.absolutePath();
        if (entry.isFile() && VideoFileTest::isVideoFile(entry.fileName(), entry.filePath())) {
            QTreeWidgetItem* row = VLVideoScanner::makeRow(entry);
            VLVideoScanner::requestMetadata(entry);
            QCoreApplication::processEvents();
            m_ui->mediaList->listReadyToDisplay({row});
        }
        return;
    }
    openFolder(QDir(path));
}

// The order matters: quit only ends the thread's event loop and cannot interrupt a running scan,
// so the scanner is told to stop first. wait then blocks until the thread has ended, and only
// after that may the scanner be deleted. Does nothing when there is no scanner.
void VLFileExplorer::stopScan()
{
    if (!m_scanner)
        return;
    m_scanner->needToStop();
    m_scanThread.quit();
    m_scanThread.wait();
    delete m_scanner;
    m_scanner = nullptr;
}

void VLFileExplorer::openFolder(const QDir& dir)
{
    // Keeps the user from starting another scan from the trees while this one runs;
    // videoScanFinished enables them again.
    setTreesEnabled(false);
    // The old scanner reads the old overlay's cancelled state until it has stopped.
    stopScan();
    delete m_overlay;
    // Over the trees, which are what a scan disables.
    m_overlay = new LoadingOverlay(m_ui->explorerContainer, true);
    m_overlay->resize(m_ui->explorerContainer->size());
    m_overlay->show();
    clearMediaList();

    m_ui->mediaList->setScanning(true);
    // Created without a parent, since Qt does not move an object that has one to another thread.
    m_scanner = new VLVideoScanner(dir, m_overlay, ++m_generation);
    m_scanner->moveToThread(&m_scanThread);
    // The scanner lives in another thread, so these two signals are queued and the slots run in
    // this object's thread, where widgets may be touched. The old scanner's connections went with
    // it, so the thread can be reused.
    connect(m_scanner, &VLVideoScanner::resultsReady, this, &VLFileExplorer::scanResults);
    connect(m_scanner, &VLVideoScanner::loadingFinished, this, &VLFileExplorer::videoScanFinished);
    connect(&m_scanThread, &QThread::started, m_scanner, &VLVideoScanner::scan);
    m_scanThread.start(QThread::InheritPriority);
}

void VLFileExplorer::scanResults(int generation, const QList<QTreeWidgetItem*>& rows)
{
    // The rows belong to whoever receives them. If scan 5 has replaced scan 4, a batch still
    // queued from scan 4 arrives with generation 4 and is deleted here instead of mixing with the
    // new folder's clips.
    if (generation != m_generation) {
        qDeleteAll(rows);
        return;
    }
    m_ui->mediaList->listReadyToDisplay(rows);
}

void VLFileExplorer::videoScanFinished(int generation)
{
    // A late finish of a replaced scan must not remove the newer scan's overlay or enable the
    // trees early.
    if (generation != m_generation)
        return;
    if (m_scanner && m_scanner->isFinished())
        stopScan();
    m_ui->mediaList->setScanning(false);
    delete m_overlay;
    // Cleared because resizeEvent tests the pointer and both openFolder and the destructor delete
    // it.
    m_overlay = nullptr;
    setTreesEnabled(true);
}

void VLFileExplorer::setTreesEnabled(bool enabled)
{
    m_ui->volumeList->setEnabled(enabled);
    m_ui->folderList->setEnabled(enabled);
}

void VLFileExplorer::clearMediaList()
{
    m_ui->mediaList->clear();
}

void VLFileExplorer::showContextMenu(const QPoint& pos)
{
    QMenu menu;
    QAction* add = menu.addAction(tr("Add folder to favorite"));
    QAction* remove = nullptr;
    const QTreeWidgetItem* item = m_ui->volumeList->itemAt(pos);
    const QString path = item ? item->data(0, SourcePathRole).toString() : QString();
    if (!path.isEmpty() && m_favorites.contains(path))
        remove = menu.addAction(tr("Remove from favorite"));
    QAction* chosen = menu.exec(m_ui->volumeList->viewport()->mapToGlobal(pos));
    // chosen is null when the menu is dismissed, and remove is null when it was not offered.
    // Testing chosen first keeps two nulls from counting as a removal.
    if (chosen && chosen == remove)
        removeFavorite(path);
    else if (chosen == add)
        addFavFolder();
}

// The media list and the shot list have a delegate each, so one can show icons while the other
// stays compact.
void VLFileExplorer::clipListModeToggled(bool checked)
{
    toggleModeButtons(m_ui->clipListModeButton, checked, m_mediaDelegate, m_ui->mediaList);
}

void VLFileExplorer::shotListModeToggled(bool checked)
{
    toggleModeButtons(m_ui->shotListModeButton, checked, m_shotDelegate, m_ui->shotList);
}

void VLFileExplorer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The overlay is sized by hand, as in openFolder, so it has to follow its container here while
    // a scan is running.
    if (m_overlay)
        m_overlay->resize(m_ui->explorerContainer->size());
    event->accept();
}

void VLFileExplorer::dragLeaveEvent(QDragLeaveEvent* event)
{
    qDebug() << "VLFileExplorer Drag leave event";
    event->ignore();
}

} // namespace Velora
