/*
 * Runs the page around the render queue: output controls, destination history and progress
 * figures, with the rendering itself on a thread of its own. A press on the render button asks the
 * controller for the checked clips by signal; itemsReadyToBeRendered() receives them, builds a
 * RenderManager, moves it to the thread and starts it. Reports come back as queued signals, so
 * widgets are touched on the page's thread alone. When the thread ends, renderingFinished()
 * deletes the manager and opens the page again. While m_manager is set no second run starts;
 * m_rendering makes the button mean cancel.
 */
#include "render/VLRenderer.h"

#include "model/Controller.h"
#include "platform/WindowsVersion.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "records/UserSettings.h"
#include "render/ExportJob.h"
#include "render/ExportNaming.h"
#include "render/OutputControls.h"
#include "render/RenderClock.h"
#include "render/RenderManager.h"
#include "render/ResolutionChooser.h"
#include "render/VLRenderItemDelegate.h"
#include "render/VLRenderList.h"
#include "render/t_OutputSettings.h"
#include "ui_VLRenderer.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QPainter>
#include <QStandardPaths>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>

#include <algorithm>
#include <memory>
#include <utility>

namespace Velora {

namespace {

const char* const RenderingGroup = "RenderingSettings";
const char* const PathsArray = "RenderingPath";
const char* const PathKey = "Path";
const char* const LastSelectedKey = "LastSelected";
const char* const OverwriteKey = "DefaultSettings/OverwriteMode";

QString translated(const char* text)
{
    return QCoreApplication::translate("Velora::VLRenderer", text);
}

QString sizeText(const char* format, std::pair<int, int> size)
{
    return translated(format).arg(size.first).arg(size.second);
}

// Gives the first table entry that the size list offers: 0 starts it at 4096 x 2160, 4 at 1920 x
// 1440 and 5 at 1920 x 1080. The version numbers have to grow with newer systems for the
// comparisons to work.
int startIndexForWindows(int version)
{
    if (version >= WV_WINDOWS10)
        return 0;
    if (version <= WV_WINDOWS8)
        return 5;
    return 4;
}

} // namespace

VLRenderer::VLRenderer(QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::VLRenderer>()),
      m_resolutionStartIndex(startIndexForWindows(windowsVersion())),
      m_queueDelegate(std::make_unique<VLRenderItemDelegate>())
{
    m_ui->setupUi(this);
    // The view does not take ownership of a delegate; m_queueDelegate keeps it alive.
    m_ui->renderQueueList->setItemDelegate(m_queueDelegate.get());
    m_ui->renderQueueList->setAlternatingRowColors(true);
    m_ui->picturesSequenceContainer->hide();
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    // Added before the saved folders are read, so the list has an entry even when none were saved.
    addDestination(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    setUpResolutions();
    // Offscreen surfaces have to be made on the GUI thread; each run is lent this one.
    m_surface.reset(ExportJob::createSurface());
    connectControls();
    readSettings();
    // When the saved selection is already current, the combo sends no change signal, so the queue
    // is told its folder here.
    m_ui->renderQueueList->setOutputFolder(m_ui->destinationPathsComboBox->currentText());
}

VLRenderer::~VLRenderer()
{
    // The queue empties its model as it goes, after this page's members.
    disconnect(m_ui->renderQueueList->model(), nullptr, this, nullptr);
    // The render thread has to end before the surface it was given is destroyed, and while the
    // page's widgets are still there.
    stopRun();
    writeSettings();
    m_surface->destroy();
    qDebug() << "End of Dtor of VLRenderer";
}

VLRenderList* VLRenderer::renderList() const
{
    return m_ui->renderQueueList;
}

void VLRenderer::setUpResolutions()
{
    // A combo index plus m_resolutionStartIndex is an entry of this table, so items must be added
    // in the table's order. 0 x 0 means that each clip keeps its own size. CustomSizeEntry takes
    // the size chosen in the dialog.
    m_resolutions = {{{4096, 2160},
                      {3840, 2160},
                      {2704, 1440},
                      {2048, 1152},
                      {1920, 1440},
                      {1920, 1080},
                      {1280, 960},
                      {1280, 720},
                      {1024, 768},
                      {960, 720},
                      {640, 480},
                      {0, 0},
                      {1920, 1080},
                      {0, 0}}};
    QComboBox* combo = m_ui->resolutionComboBox;
    for (int entry = m_resolutionStartIndex; entry < SourceSizeEntry; ++entry)
        combo->addItem(sizeText("%1 x %2", m_resolutions[size_t(entry)]));
    combo->addItem(translated("Source size"));
    combo->addItem(translated("Custom"));
    // Entry 5 is 1920 x 1080: with a start of 0 it is combo index 5, with 4 it is 1, with 5 it is
    // 0.
    m_lastResolutionIndex = 5 - m_resolutionStartIndex;
    combo->setCurrentIndex(m_lastResolutionIndex);
}

void VLRenderer::connectControls()
{
    connect(m_ui->browseButton, &QPushButton::clicked, this, &VLRenderer::browseButtonPressed);
    connect(m_ui->renderClipsButton, &QPushButton::clicked, this, &VLRenderer::renderButtonPressed);
    connect(m_ui->resolutionComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VLRenderer::currentResolutionChanged);
    connect(m_ui->destinationPathsComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VLRenderer::renderingPathChanged);
    connect(&m_clock, &QTimer::timeout, this, &VLRenderer::updateRenderingProgress);
    const QAbstractItemModel* queue = m_ui->renderQueueList->model();
    connect(queue, &QAbstractItemModel::rowsInserted, this, &VLRenderer::updateRenderButton);
    connect(queue, &QAbstractItemModel::rowsRemoved, this, &VLRenderer::updateRenderButton);
    connect(queue, &QAbstractItemModel::modelReset, this, &VLRenderer::updateRenderButton);
    // A check box that is ticked or cleared reports itself through dataChanged, which is how the
    // button follows the checks.
    connect(queue, &QAbstractItemModel::dataChanged, this, &VLRenderer::updateRenderButton);
    updateRenderButton();
    // Queued: the thread announces its end from itself.
    connect(&m_renderThread, &QThread::finished, this, &VLRenderer::renderingFinished, Qt::QueuedConnection);
}

void VLRenderer::setController(Controller* controller)
{
    // To be called once, before the first run: a second call would connect everything again, and
    // the slots would run twice. The lock goes to the manager at the start of a run.
    m_stateLock = controller->modelStateLock();
    VLRenderList* queue = m_ui->renderQueueList;
    connect(this, &VLRenderer::getSequenceItemsFromUuids, controller,
            &Controller::rendererNeedSequenceItemsFromUuids);
    connect(controller, &Controller::sequenceItemListShouldRefresh, queue, &VLRenderList::shotListChanged);
    connect(controller, &Controller::listShouldReset, queue, &VLRenderList::fullReset);
    connect(controller, &Controller::listShouldReset, this, &VLRenderer::projectChanged);
    connect(controller, &Controller::startingPointShouldRefresh, queue, &VLRenderList::startingPointUpdated);
    connect(controller, &Controller::endingPointShouldRefresh, queue, &VLRenderList::endingPointUpdated);
    connect(controller, &Controller::rendererShouldStartRendering, this, &VLRenderer::itemsReadyToBeRendered);
}

int VLRenderer::addDestination(const QString& folder)
{
    QComboBox* combo = m_ui->destinationPathsComboBox;
    // Linux paths differ by case: two folders that differ only there are two destinations.
    const int existing = combo->findText(folder, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A listed folder is not added twice; its place is returned, which readSettings() relies on to
    // translate the saved index.
    if (existing >= 0)
        return existing;
    combo->addItem(folder);
    return combo->count() - 1;
}

void VLRenderer::readSettings()
{
    UserSettings settings;
    settings.beginGroup(QLatin1String(RenderingGroup));
    const QStringList saved = UserSettings::readStringArray(settings, QLatin1String(PathsArray),
                                                            QLatin1String(PathKey), MaxDestinations);
    for (const QString& folder : saved)
        addDestination(folder);
    // The index counts the saved list; the movies folder put first, or a duplicate left out,
    // would shift it onto another folder.
    int selected = settings.value(QLatin1String(LastSelectedKey), 0).toInt();
    // With A and B saved and 0 selected, the combo holds the movies folder, A and B;
    // addDestination() finds A at 1. With nothing saved, 0 fails the test and selects the movies
    // folder.
    if (selected >= 0 && selected < saved.size())
        selected = addDestination(saved[selected]);
    m_ui->destinationPathsComboBox->setCurrentIndex(selected);
    settings.endGroup();
    m_ui->overwriteCheckBox->setChecked(settings.value(QLatin1String(OverwriteKey), true).toBool());
}

void VLRenderer::writeSettings() const
{
    UserSettings settings;
    // Removing the group first drops entries that a longer list left from an earlier session.
    settings.remove(QLatin1String(RenderingGroup));
    settings.beginGroup(QLatin1String(RenderingGroup));
    const QComboBox* combo = m_ui->destinationPathsComboBox;
    settings.beginWriteArray(QLatin1String(PathsArray), combo->count());
    for (int i = 0; i < combo->count(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(PathKey), combo->itemText(i));
    }
    settings.endArray();
    settings.setValue(QLatin1String(LastSelectedKey), combo->currentIndex());
    settings.endGroup();
    settings.setValue(QLatin1String(OverwriteKey), m_ui->overwriteCheckBox->isChecked());
}

void VLRenderer::browseButtonPressed()
{
    const QString folder = QFileDialog::getExistingDirectory(this, translated("Choose destination directory"),
                                                             QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    QComboBox* combo = m_ui->destinationPathsComboBox;
    int index = combo->findText(folder, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        // Only a folder that is new makes room; choosing a listed one keeps the whole history.
        // The movies folder put before a full saved history makes one entry more to drop.
        while (combo->count() >= MaxDestinations)
            combo->removeItem(0);
        index = addDestination(folder);
    }
    combo->setCurrentIndex(index);
    // Set here as well, since choosing the folder that is already current sends no change signal.
    m_ui->renderQueueList->setOutputFolder(combo->currentText());
}

void VLRenderer::renderingPathChanged(int)
{
    m_ui->renderQueueList->setOutputFolder(m_ui->destinationPathsComboBox->currentText());
}

std::pair<int, int> VLRenderer::currentResolution() const
{
    // Without a selection the combo gives -1; the clamp keeps the table index within bounds then.
    const int entry = m_resolutionStartIndex + m_ui->resolutionComboBox->currentIndex();
    return m_resolutions[size_t(std::clamp(entry, 0, CustomSizeEntry))];
}

void VLRenderer::currentResolutionChanged(int index)
{
    // Ordinary entries are just remembered, as the place to return to. The item "Custom" opens the
    // dialog and does not stay selected: the combo ends on the former item or on the one that
    // shows the custom size.
    if (index + m_resolutionStartIndex != CustomEntry) {
        m_lastResolutionIndex = index;
        return;
    }
    QComboBox* combo = m_ui->resolutionComboBox;
    const int customIndex = CustomSizeEntry - m_resolutionStartIndex;
    // The item with the custom size follows "Custom" and is there from the first accepted dialog
    // on, which the count tells. Later choices change its text and add no second one.
    const bool hasCustom = combo->count() == customIndex + 1;
    ResolutionChooser chooser;
    if (hasCustom)
        chooser.setResolution(m_resolutions[CustomSizeEntry].first, m_resolutions[CustomSizeEntry].second);
    chooser.move(mapToGlobal(rect().center()) - chooser.rect().center());
    if (chooser.exec() != QDialog::Accepted) {
        qDebug() << "Custom resolution dialog canceled";
        // Left on "Custom", the combo would send no change signal when the user picks it again.
        combo->setCurrentIndex(m_lastResolutionIndex);
        return;
    }
    m_resolutions[CustomSizeEntry] = chooser.getResolution();
    const QString text = sizeText("Custom: %1 x %2", m_resolutions[CustomSizeEntry]);
    if (hasCustom)
        combo->setItemText(customIndex, text);
    else
        combo->addItem(text);
    // Enters this method again through the signal; the index is not CustomEntry then, so that call
    // ends at the first test.
    combo->setCurrentIndex(customIndex);
    m_lastResolutionIndex = customIndex;
}

t_OutputSettings* VLRenderer::buildOutputSettings() const
{
    // The run works on this copy of the controls, taken on the page's thread, and not on the
    // widgets. The caller owns the result.
    OutputControls controls;
    controls.overwriteExisting = m_ui->overwriteCheckBox->isChecked();
    controls.destination = m_ui->destinationPathsComboBox->currentText();
    for (int i = 0; i < m_ui->formatComboBox->count(); ++i)
        controls.formats << m_ui->formatComboBox->itemText(i);
    controls.format = m_ui->formatComboBox->currentIndex();
    controls.stretch = m_ui->stretchComboBox->currentIndex();
    controls.fileNames = m_ui->fileNamesComboBox->currentIndex();
    controls.folders = m_ui->foldersComboBox->currentIndex();
    controls.timecode = m_ui->timecodeComboBox->currentIndex();
    controls.xmlEdl = m_ui->xmlEdlComboBox->currentIndex();
    std::tie(controls.width, controls.height) = currentResolution();
    return t_OutputSettings::build(controls);
}

void VLRenderer::renderButtonPressed()
{
    if (m_rendering) {
        cancelRun();
        return;
    }
    // The page closes before the clips are asked for, so that the checks cannot be changed before
    // the answer. With nothing checked no run follows, and it opens again.
    disableUI(true);
    QList<QByteArray>* uuids = m_ui->renderQueueList->getCheckedUuids();
    if (!uuids)
        disableUI(false);
    else
        emit getSequenceItemsFromUuids(uuids);
}

void VLRenderer::disableUI(bool disabled)
{
    // The main window's page tabs: the project must not change under the render thread.
    if (!m_tabBar)
        m_tabBar = window()->findChild<QTabBar*>();
    if (m_tabBar)
        m_tabBar->setDisabled(disabled);
    // VLRenderList reads NoSelection as the sign to leave checks and selection alone.
    m_ui->renderQueueList->setSelectionMode(disabled ? QAbstractItemView::NoSelection
                                                     : QAbstractItemView::ExtendedSelection);
    m_ui->sideContainer->setDisabled(disabled);
}

void VLRenderer::cancelRun()
{
    if (!m_manager)
        return;
    m_manager->stop();
    // The job notices the flag after its frame; the page follows when the thread has ended.
    m_ui->renderClipsButton->setText(translated("Canceling..."));
    m_ui->renderClipsButton->setEnabled(false);
}

void VLRenderer::stopRun()
{
    // The order matters: the job is told to stop, the thread's event loop to end, and wait()
    // blocks until it has. The manager lives in that thread and is deleted only after the thread
    // has ended. With no run on, quit() and wait() return at once.
    if (m_manager)
        m_manager->stop();
    m_renderThread.quit();
    m_renderThread.wait();
    m_manager.reset();
}

bool VLRenderer::prepareDestination(const QString& folder)
{
    QString reason;
    // Tried before the queue is touched, so a failure leaves the rows with their last statuses.
    if (ExportNaming::createDestination(folder, &reason))
        return true;
    QMessageBox::warning(this, translated("Destination folder"),
                         translated("The destination folder %1 cannot be made: %2\nNothing was rendered.")
                             .arg(QDir::toNativeSeparators(folder), reason));
    return false;
}

void VLRenderer::makeSizeEncodable(t_OutputSettings* settings, const QList<const SequenceItem*>& items)
{
    if (!settings->movie)
        return;
    QSize even;
    // 0 x 0 stands for each clip's own size; anything else is one size for the whole run, which is
    // changed in the settings. 1921 x 1081, for example, becomes 1922 x 1082.
    if (settings->width != 0 || settings->height != 0) {
        if (!t_OutputSettings::roundsToEven(QSize(settings->width, settings->height), &even))
            return;
        QMessageBox::information(this, translated("Output size"),
                                 translated("H.264 movies need even sizes: %1 x %2 is rendered as %3 x %4.")
                                     .arg(settings->width)
                                     .arg(settings->height)
                                     .arg(even.width())
                                     .arg(even.height()));
        settings->width = even.width();
        settings->height = even.height();
        return;
    }
    // Each clip at its own size: the export rounds an odd one up itself, and the page says so.
    QStringList odd;
    for (const SequenceItem* item : items) {
        // The list may hold null items, and a clip may have no asset; both are passed over.
        const AssetMetadata* asset = item ? item->getAsset() : nullptr;
        if (asset && t_OutputSettings::roundsToEven(QSize(asset->width, asset->height), &even))
            odd << translated("%1: %2 x %3 as %4 x %5")
                       .arg(asset->name)
                       .arg(asset->width)
                       .arg(asset->height)
                       .arg(even.width())
                       .arg(even.height());
    }
    if (!odd.isEmpty())
        QMessageBox::information(this, translated("Output size"),
                                 translated("H.264 movies need even sizes: at its own size, an odd side is "
                                            "rendered one pixel longer.\n%1")
                                     .arg(odd.join('\n')));
}

void VLRenderer::itemsReadyToBeRendered(QList<const SequenceItem*>* list)
{
    // Takes over the list at once, so that each return below frees it.
    std::unique_ptr<QList<const SequenceItem*>> items(list);
    // One run at a time: the thread of the run going on ends it.
    if (m_manager)
        return;
    if (!items || items->isEmpty()) {
        disableUI(false);
        return;
    }
    const QString destination = m_ui->destinationPathsComboBox->currentText();
    if (!prepareDestination(destination)) {
        disableUI(false);
        return;
    }
    std::unique_ptr<t_OutputSettings> settings(buildOutputSettings());
    makeSizeEncodable(settings.get(), *items);
    QList<QByteArray> runIds;
    for (const SequenceItem* item : *items) {
        if (item)
            runIds << item->getUuid().toByteArray();
    }
    // Rows are reset before the thread starts; later the reset would wipe out the run's first
    // reports.
    m_ui->renderQueueList->startRun(runIds);
    // From here on updateRenderButton() does nothing, so changes in the rows cannot turn the
    // cancel button off.
    m_rendering = true;
    m_ui->renderClipsButton->setText(translated("Cancel"));
    m_ui->renderClipsButton->setEnabled(true);
    // Otherwise the first tick would measure its speed from the last run's final value.
    m_lastProgressValue = 0;

    m_manager = std::make_unique<RenderManager>();
    RenderManager* manager = m_manager.get();
    // An object can be moved only without a parent and from the thread it lives in, so this is
    // done here, before the start.
    manager->moveToThread(&m_renderThread);
    // The signals are raised on the render thread and handled on the page's. Queued events keep
    // their order even between receivers: a Failed report through this page reaches the row before
    // a reason sent after it directly to the queue, which failureReason() needs.
    connect(manager, &RenderManager::totalProgressRangedChanged, this,
            &VLRenderer::totalProgressRangedChanged, Qt::QueuedConnection);
    connect(manager, &RenderManager::totalProgressUpdated, this, &VLRenderer::totalProgressUpdated,
            Qt::QueuedConnection);
    connect(manager, &RenderManager::singleProgressUpdated, this, &VLRenderer::singleProgressUpdated,
            Qt::QueuedConnection);
    connect(manager, &RenderManager::outputChosen, m_ui->renderQueueList, &VLRenderList::outputChosen,
            Qt::QueuedConnection);
    connect(manager, &RenderManager::failureReason, m_ui->renderQueueList, &VLRenderList::failureReason,
            Qt::QueuedConnection);
    connect(manager, &RenderManager::rangeTaken, m_ui->renderQueueList, &VLRenderList::exportedRange,
            Qt::QueuedConnection);
    connect(manager, &RenderManager::exportNotice, m_ui->renderQueueList, &VLRenderList::exportNotice,
            Qt::QueuedConnection);
    // What the run needs is handed over before start(), while no other thread touches the manager.
    manager->setSettings(std::move(settings));
    manager->setJobs(std::move(items));
    manager->setSurface(m_surface.get());
    manager->setStateLock(m_stateLock);
    manager->computeTotals();

    // The thread object serves one run after another. This connection ends when the manager is
    // deleted, so a later start does not run an old one.
    connect(&m_renderThread, &QThread::started, manager, &RenderManager::run);
    // Direct: the thread ends from itself, and its finished signal brings the page back.
    connect(manager, &RenderManager::finishedAll, &m_renderThread, &QThread::quit, Qt::DirectConnection);
    m_renderThread.start(QThread::HighPriority);

    m_runTime = std::make_unique<QElapsedTimer>();
    m_runTime->start();
    // One tick a second makes the frames between two ticks the speed per second.
    m_clock.start(1000);
}

void VLRenderer::renderingFinished()
{
    m_clock.stop();
    // The run's whole time, not that of the clock's last tick.
    if (m_runTime)
        m_ui->elapsedTimeDisplayLabel->setText(RenderClock::durationText(m_runTime->elapsed()));
    m_runTime.reset();
    // Cleared before updateRenderButton() is called at the end, which would otherwise return
    // without setting the button.
    m_rendering = false;
    showNothingLeftToDo();
    // The thread has ended already, so this is no long wait. It deletes the manager; while there
    // is one, itemsReadyToBeRendered() refuses a new run.
    stopRun();
    disableUI(false);
    m_ui->renderClipsButton->setText(translated("Render Clips"));
    updateRenderButton();
}

void VLRenderer::updateRenderButton()
{
    if (m_rendering)
        return;
    const VLRenderList* queue = m_ui->renderQueueList;
    bool anyChecked = false;
    // The same test as in getCheckedUuids(), so an enabled button finds at least one clip; the
    // loop ends at the first checked row.
    for (int i = 0; i < queue->topLevelItemCount() && !anyChecked; ++i)
        anyChecked = queue->topLevelItem(i)->checkState(0) != Qt::Unchecked;
    QPushButton* button = m_ui->renderClipsButton;
    button->setEnabled(anyChecked);
    button->setToolTip(
        anyChecked ? QString()
        : queue->topLevelItemCount() == 0
            ? translated("Nothing to render: the queue is empty. Add clips to the shot list first.")
            : translated("Nothing to render: check the clips in the queue that you want rendered."));
}

void VLRenderer::showNothingLeftToDo()
{
    m_ui->frameSpeedDisplayLabel->setText(RenderClock::speedText(0.0f));
    m_ui->etaNumberDisplayLabel->setText(translated("0 hours"));
}

void VLRenderer::projectChanged()
{
    // The queue cannot change under a run: a project opened during one leaves its figures.
    if (m_rendering)
        return;
    showNothingLeftToDo();
    m_ui->totalProgressBar->setRange(0, 100);
    m_ui->totalProgressBar->setValue(0);
    m_ui->frameNumberDisplayLabel->setText(translated("0 of ") + QString::number(0));
    m_ui->elapsedTimeDisplayLabel->setText(translated("0 hours"));
    m_lastProgressValue = 0;
}

void VLRenderer::totalProgressRangedChanged(int min, int max)
{
    m_ui->totalProgressBar->setRange(min, max);
    m_ui->frameNumberDisplayLabel->setText(translated("0 of ") + QString::number(max));
}

void VLRenderer::totalProgressUpdated(int value)
{
    // The bar ignores values above its maximum, and a movie can report more frames than counted.
    const int maximum = m_ui->totalProgressBar->maximum();
    const int shown = std::min(value, maximum);
    // At 130 of 120 the bar shows 120; setValue(130) would have left it at its former value.
    m_ui->totalProgressBar->setValue(shown);
    m_ui->frameNumberDisplayLabel->setText(QString::number(shown) + translated(" of ") +
                                           QString::number(maximum));
}

void VLRenderer::singleProgressUpdated(const QUuid* uuid, int value)
{
    m_ui->renderQueueList->sequenceItemRenderingProgress(uuid, value);
}

void VLRenderer::updateRenderingProgress()
{
    const int value = m_ui->totalProgressBar->value();
    const int maximum = m_ui->totalProgressBar->maximum();
    // From 100 at the last tick to 124 now is 24 frames a second. A value that fell back counts as
    // 0, not as a negative speed.
    const float speed = std::max(float(value - m_lastProgressValue), 0.0f);
    m_lastProgressValue = value;
    m_ui->frameSpeedDisplayLabel->setText(RenderClock::speedText(speed));
    const qint64 elapsed = m_runTime ? m_runTime->elapsed() : 0;
    m_ui->elapsedTimeDisplayLabel->setText(RenderClock::durationText(elapsed));
    m_ui->etaNumberDisplayLabel->setText(
        m_rendering ? RenderClock::remainingText(elapsed, value, maximum, speed) : translated("0 hours"));
}

void VLRenderer::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // PE_Widget lets the style draw the background, style sheet rules included. QFrame's own
    // painting is not called.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace Velora
