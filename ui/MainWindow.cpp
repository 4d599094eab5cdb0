#include "ui/MainWindow.h"

#include "model/Controller.h"
#include "model/ProjectLoader.h"
#include "presets/VLPresetsWidget.h"
#include "records/PathsHelper.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"
#include "render/VLRenderer.h"
#include "render/t_OutputSettings.h"
#include "ui/AboutDialog.h"
#include "ui/LongOperationDialog.h"
#include "ui/NumberBoxCommit.h"
#include "ui/SettingsPanelHeaderWidget.h"
#include "ui/VLFileExplorer.h"
#include "ui/VLFilmSettings.h"
#include "ui/WindowSystemFlush.h"

#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace Velora {

namespace {

constexpr int LongOperationDelayMs = 400;
constexpr int IdleCheckMs = 50;
constexpr uint MinimumAutosaveMs = 60000;

bool isAutosavePath(const QString& path)
{
    return path == PathsHelper::instance()->autosaveProjectPath();
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindowClass>())
{
    m_ui->setupUi(this);
    m_headerWidget = std::make_unique<SettingsPanelHeaderWidget>(this);
    m_longOperationDialog = new LongOperationDialog(this);
    m_longOperationDialog->setWindowFlags(m_longOperationDialog->windowFlags() | Qt::FramelessWindowHint);
    m_longOperationDialog->setWindowModality(Qt::ApplicationModal);

    m_headerWidget->setFixedSize(401, 39);
    placeHeaderWidget();
    m_headerWidget->hide();

    for (QWidget* child : findChildren<QWidget*>())
        child->setFocusPolicy(Qt::ClickFocus);
    setWindowTitle(QStringLiteral("Velora"));
    m_ui->tabWidget->setFocusPolicy(Qt::NoFocus);
    for (int page = 0; page < m_ui->tabWidget->count(); ++page)
        m_ui->tabWidget->widget(page)->setFocusPolicy(Qt::NoFocus);

    m_longOperationTimer.setSingleShot(true);
    readAutoSaveInterval();
    connect(&m_longOperationTimer, &QTimer::timeout, this, &MainWindow::shouldDisplayLongOperationWidget);
    m_idleCheckTimer.setInterval(IdleCheckMs);
    connect(&m_idleCheckTimer, &QTimer::timeout, this, &MainWindow::closeLongOperationWhenIdle);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &MainWindow::autosaveTriggered);
    m_autosaveTimer.start();
    connect(m_ui->actionExit, &QAction::triggered, this, &QWidget::close);
    // Ctrl+Y stays the one the menu shows; Ctrl+Shift+Z is the other common redo key.
    m_ui->actionRedo->setShortcuts(
        {m_ui->actionRedo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
}

MainWindow::~MainWindow()
{
    // The pages go after this window's own members, and one of them (the audio output) processes
    // events as it goes: a late confirmation must not reach a half-destroyed window.
    if (m_controller)
        m_controller->disconnect(this);
}

QTabWidget* MainWindow::tabWidget() const
{
    return m_ui->tabWidget;
}

VLFileExplorer* MainWindow::fileExplorer() const
{
    return m_ui->ChooseFootage;
}

VLRenderer* MainWindow::renderPage() const
{
    return m_ui->Render;
}

void MainWindow::setController(Controller* controller)
{
    m_controller = controller;
    m_loader = std::make_unique<ProjectLoader>();
    connect(m_loader.get(), &ProjectLoader::fileToBeLoaded, this, &MainWindow::newFileToBeLoaded);
    connect(m_loader.get(), &ProjectLoader::clipRead, this, &MainWindow::pushNewSequenceItemToShotList);
    connect(m_loader.get(), &ProjectLoader::fileLoaded, this, &MainWindow::newFileLoaded);
    connect(m_ui->actionUndo, &QAction::triggered, controller, &Controller::undoTriggered);
    connect(m_ui->actionRedo, &QAction::triggered, controller, &Controller::redoTriggered);
    connect(this, &MainWindow::pushNewSequenceItemToShotList, controller,
            &Controller::sequenceItemToBeAddedToShotList);
    connect(this, &MainWindow::newFileToBeLoaded, controller, &Controller::newFileToLoad);
    connect(this, &MainWindow::newFileLoaded, controller, &Controller::newFileLoaded);
    connect(this, &MainWindow::saveProjectToFile, controller, &Controller::saveProjectToXMLFile);

    connect(controller, &Controller::newUnsavedChangesNoticed, this, &MainWindow::changesNoticed);
    connect(controller, &Controller::saveToFileFinished, this, &MainWindow::saveToFileJustFinished);
    // After every notice of the project before it, and before any of the opened one.
    connect(controller, &Controller::listShouldReset, this, &MainWindow::projectCleared);
    connect(controller, &Controller::longOperationHasStarted, this, &MainWindow::longOperationStart);
    connect(controller, &Controller::longOperationHasStoped, this, &MainWindow::longOperationStop);

    connect(m_headerWidget.get(), &SettingsPanelHeaderWidget::saveCurrentSettings, this,
            &MainWindow::saveCurrentSetingsAsPreset);
    connect(this, &MainWindow::savePresetPressed, controller, &Controller::savePresetFromUI);
    connect(m_headerWidget.get(), &SettingsPanelHeaderWidget::resetAllSettings, controller,
            &Controller::resetAllSettingsFromUI);

    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::currentTabChanged);

    // The form spells "Submit Feeback" and "Save current propject as" so: translations look them up.
    connect(m_ui->actionOpen, &QAction::triggered, this, &MainWindow::openTriggered);
    connect(m_ui->actionSave, &QAction::triggered, this, &MainWindow::saveTriggered);
    connect(m_ui->actionSaveAs, &QAction::triggered, this, &MainWindow::saveAsTriggered);
    connect(m_ui->actionAbout, &QAction::triggered, this, &MainWindow::aboutTriggered);
    connect(m_ui->actionSubmit_Feedback, &QAction::triggered, this, &MainWindow::submitFeedbackTriggered);
    connect(m_ui->actionOpen_Log_Files_Folder, &QAction::triggered, this,
            &MainWindow::openLogFileFolderTriggered);

    m_ui->ChooseFootage->setController(controller);
    m_ui->FilmSettings->setController(controller);
    m_ui->Render->setController(controller);
}

void MainWindow::readAutoSaveInterval()
{
    UserSettings settings;
    settings.beginGroup(QStringLiteral("DefaultSettings"));
    const uint interval = settings.value(QStringLiteral("AutoSaveTimer"), MinimumAutosaveMs).toUInt();
    m_autosaveTimer.setInterval(int(std::min<uint>(std::max(interval, MinimumAutosaveMs), INT_MAX)));
}

void MainWindow::placeHeaderWidget()
{
    m_headerWidget->move(m_ui->tabWidget->width() - m_headerWidget->width() - 13, 28);
}

int MainWindow::askToSaveChanges()
{
    return QMessageBox::question(this, tr("Unsaved changes"),
                                 tr("Do you want to save changes to the current project?<br />"
                                    "Any unsaved changes will be lost."),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

bool MainWindow::settleUnsavedChanges()
{
    if (!m_modified)
        return true;
    switch (askToSaveChanges()) {
    case QMessageBox::Yes:
        // A save dialog cancelled after "Yes", or a save that failed, keeps the changes and the
        // window: nothing goes on.
        return saveTriggered() && waitForPendingSaves();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool MainWindow::confirmStoppingRender()
{
    VLRenderer* page = renderPage();
    if (!page || !page->isRendering())
        return true;
    // The controls are locked during a run: they still say where it writes and what.
    const std::unique_ptr<t_OutputSettings> run(page->buildOutputSettings());
    const QString destination = QDir::toNativeSeparators(run->destination ? *run->destination : QString());
    const QString current = run->movie ? tr("the movie being rendered is deleted, and an earlier one of "
                                            "its name stays as it was")
                                       : tr("the frames of the image sequence being rendered stay, "
                                            "incomplete, in a folder of its name, unless an earlier one "
                                            "is there, which stays as it was");
    QMessageBox box(QMessageBox::Warning, tr("Render running"),
                    tr("A render is running. Closing Velora stops it:<ul><li>the clips rendered so far stay "
                       "in %1</li><li>%2</li><li>the clips after it are not rendered</li></ul>"
                       "Stop the render and close?")
                        .arg(destination.toHtmlEscaped(), current),
                    QMessageBox::Close | QMessageBox::Cancel, this);
    box.button(QMessageBox::Close)->setText(tr("Stop Render and Close"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Close;
}

bool MainWindow::waitForPendingSaves()
{
    if (!m_pendingSavePaths.isEmpty()) {
        QEventLoop loop;
        m_savesWait = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_savesWait = nullptr;
    }
    return !m_modified;
}

QString MainWindow::askForSavePath()
{
    QFileDialog dialog(this, tr("Save project file"), QDir::homePath(), tr("Velora Project (*.vlpf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without the suffix gets it, before the dialog asks about replacing a file:
    // Open lists only project files.
    dialog.setDefaultSuffix(QStringLiteral("vlpf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // The dialog looks for a dot in the whole path: a typed path through a dotted folder keeps
    // its bare name.
    const QString path = dialog.selectedFiles().constFirst();
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".vlpf") : path;
}

void MainWindow::openTriggered()
{
    if (!settleUnsavedChanges())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open project file"), QDir::homePath(),
                                                      tr("Velora Project (*.vlpf)"));
    if (path.isEmpty())
        return;
    qDebug() << "Opening file:" << path;
    readSelectedProjectFile(path);
}

bool MainWindow::saveTriggered()
{
    if (!m_projectPath.isEmpty())
        return saveToFile(m_projectPath);
    const QString path = askForSavePath();
    if (path.isEmpty())
        return false;
    qDebug() << "Saving to file:" << path;
    return saveToFile(path);
}

void MainWindow::saveAsTriggered()
{
    const QString path = askForSavePath();
    if (path.isEmpty())
        return;
    qDebug() << "Saving to file:" << path;
    saveToFile(path);
}

bool MainWindow::saveToFile(const QString& path)
{
    // A value still being typed is part of what the user saves; its request goes before the save.
    NumberBoxCommit::commitFocusedBox();
    const bool autosave = isAutosavePath(path);
    // Checked without touching the file: a save that fails later must leave no empty file. The
    // autosave always goes to the model, which says why it failed.
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    const bool writable = autosave || (target.exists() ? target.isFile() && target.isWritable()
                                                       : folder.isDir() && folder.isWritable());
    if (!writable) {
        qCritical() << "Can't save current project to selected file.";
        return false;
    }
    emit saveProjectToFile(path);
    // The model confirms only saves to other paths than the autosave's.
    if (!autosave)
        m_pendingSavePaths.append(path);
    return true;
}

void MainWindow::saveToFileJustFinished(bool success)
{
    if (m_pendingSavePaths.isEmpty())
        return;
    const QString path = m_pendingSavePaths.takeFirst();
    if (success && !path.isEmpty()) {
        m_modified = false;
        m_projectPath = path;
        showProjectPath();
    }
    if (m_savesWait && m_pendingSavePaths.isEmpty())
        m_savesWait->quit();
}

void MainWindow::readSelectedProjectFile()
{
    const QStringList arguments = QCoreApplication::arguments();
    qDebug() << arguments;
    if (arguments.size() == 2)
        readSelectedProjectFile(arguments.at(1));
    else
        readSelectedProjectFile(PathsHelper::instance()->autosaveProjectPath());
}

void MainWindow::readSelectedProjectFile(const QString& path)
{
    // A file that cannot be read leaves the open project, its path and its title as they were.
    if (!m_loader || !m_loader->load(path))
        return;
    // The saves requested for the project that was open before name no file any more.
    std::fill(m_pendingSavePaths.begin(), m_pendingSavePaths.end(), QString());
    if (isAutosavePath(path))
        return;
    m_projectPath = path;
    showProjectPath();
}

void MainWindow::projectCleared()
{
    m_modified = false;
    showProjectPath();
}

void MainWindow::showProjectPath()
{
    setWindowTitle(m_projectPath.isEmpty() ? QStringLiteral("Velora")
                                           : QStringLiteral("Velora - %1").arg(m_projectPath));
}

void MainWindow::changesNoticed()
{
    m_modified = true;
    setWindowTitle(windowTitle() + QLatin1Char('*'));
}

void MainWindow::aboutTriggered()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::submitFeedbackTriggered()
{
    UserSettings settings;
    const QUrl address(settings.value(QLatin1String(SettingsKeys::FeedbackForm)).toString());
    // An empty address asks nothing of the desktop.
    if (address.isEmpty() || !QDesktopServices::openUrl(address))
        qDebug() << "Something went wrong when trying to open beta form feedback";
}

void MainWindow::openLogFileFolderTriggered()
{
    const QString folder =
        QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) + QStringLiteral("/logs");
#ifdef Q_OS_WIN
    QStringList arguments;
    if (!QFileInfo(folder).isDir())
        arguments << QStringLiteral("/select,");
    arguments << QDir::toNativeSeparators(folder);
    QProcess::startDetached(QStringLiteral("explorer"), arguments);
#else
    // No explorer here: the desktop opens the folder in its file manager.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qDebug() << "Can't open the log files folder" << folder;
#endif
}

void MainWindow::currentTabChanged(int index)
{
    if (index == 1) {
        placeHeaderWidget();
        m_headerWidget->show();
        m_headerWidget->raise();
    } else {
        m_headerWidget->hide();
    }
}

void MainWindow::saveCurrentSetingsAsPreset()
{
    auto* strip = m_ui->FilmSettings->findChild<VLPresetsWidget*>();
    // Without a group to put it in there is nothing to save into.
    if (!strip || strip->groupBox()->currentIndex() < 0)
        return;
    emit savePresetPressed(strip->groupBox()->currentData(Qt::UserRole).toInt());
}

void MainWindow::longOperationStart()
{
    ++m_openLongOperations;
    m_longOperationTimer.start(LongOperationDelayMs);
}

void MainWindow::longOperationStop()
{
    m_openLongOperations = std::max(0, m_openLongOperations - 1);
    if (m_openLongOperations > 0)
        return;
    m_longOperationTimer.stop();
    m_idleCheckTimer.stop();
    m_longOperationDialog->close();
}

void MainWindow::closeLongOperationWhenIdle()
{
    if (m_controller && m_controller->commandsRunning())
        return;
    // An open bracket with no command running (a trim handle held still) is nobody's wait; the
    // box comes back once commands run in it for a while.
    m_idleCheckTimer.stop();
    m_longOperationDialog->close();
    if (m_openLongOperations > 0)
        m_longOperationTimer.start(LongOperationDelayMs);
}

void MainWindow::shouldDisplayLongOperationWidget()
{
    if (m_openLongOperations == 0)
        return;
    // A held button is a gesture still being made: the modal box would take its release. Nor is
    // the user kept waiting while no command runs.
    const bool running = !m_controller || m_controller->commandsRunning();
    if (running && QGuiApplication::mouseButtons() == Qt::NoButton) {
        m_longOperationDialog->show();
        if (m_controller)
            m_idleCheckTimer.start();
    } else {
        m_longOperationTimer.start(LongOperationDelayMs);
    }
}

void MainWindow::autosaveTriggered()
{
    // While a project loads, the model holds only part of it.
    if (!m_modified || (m_loader && m_loader->isLoading()))
        return;
    saveToFile(PathsHelper::instance()->autosaveProjectPath());
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The title reaches the display server now, not with whatever input comes next.
    if (event->type() == QEvent::WindowTitleChange)
        flushWindowSystem();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    qDebug() << "Now closing";
    // A value still being typed is taken, and counts as an unsaved change once its command ran.
    if (NumberBoxCommit::commitFocusedBox()) {
        while (m_controller && m_controller->commandsRunning())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    if (!confirmStoppingRender() || !settleUnsavedChanges()) {
        event->ignore();
        return;
    }
    // A load still running would hold the program open long after its window.
    if (m_loader)
        m_loader->cancel();
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeHeaderWidget();
}

} // namespace Velora
