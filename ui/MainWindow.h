#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <memory>

class QEventLoop;
class QTabWidget;

namespace Velora {

namespace Ui {
class MainWindowClass;
}

class Controller;
class LongOperationDialog;
class ProjectLoader;
class SequenceItem;
class SettingsPanelHeaderWidget;
class VLRenderer;
class VLFileExplorer;

// The program's only top-level window: the menus, the three pages, and the project's file life
// cycle on the user's side (which file it belongs to, unsaved changes, open, save, autosave).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Once, before the window is shown.
    void setController(Controller* controller);

    QTabWidget* tabWidget() const;
    VLFileExplorer* fileExplorer() const;
    SettingsPanelHeaderWidget* headerWidget() const { return m_headerWidget.get(); }
    VLRenderer* renderPage() const;
    LongOperationDialog* longOperationDialog() const { return m_longOperationDialog; }
    bool isModified() const { return m_modified; }
    QString projectPath() const { return m_projectPath; }
    int autosaveInterval() const { return m_autosaveTimer.interval(); }

Q_SIGNALS:
    // A project file's load: the file about to be loaded, each clip read from it (it belongs to
    // the receiver), the end of the load.
    void pushNewSequenceItemToShotList(Velora::SequenceItem* item);
    void newFileToBeLoaded(const QString& path);
    void newFileLoaded();
    void saveProjectToFile(const QString& path);
    void savePresetPressed(int groupId);

public Q_SLOTS:
    void openTriggered();
    // False when no save was requested (the dialog was cancelled or the file cannot be written).
    bool saveTriggered();
    void saveAsTriggered();
    void aboutTriggered();
    void submitFeedbackTriggered();
    void openLogFileFolderTriggered();
    void currentTabChanged(int index);
    void saveCurrentSetingsAsPreset();
    void changesNoticed();
    void saveToFileJustFinished(bool success);
    void readSelectedProjectFile();
    void readSelectedProjectFile(const QString& path);
    bool saveToFile(const QString& path);
    void longOperationStart();
    void longOperationStop();
    void shouldDisplayLongOperationWidget();
    void autosaveTriggered();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The model cleared the project to load a file: whatever the project before it was, the
    // opened one has no changes yet.
    void projectCleared();
    // "Velora", or "Velora - " and the project's file.
    void showProjectPath();
    void readAutoSaveInterval();
    void placeHeaderWidget();
    void closeLongOperationWhenIdle();
    // Yes, No or Cancel.
    int askToSaveChanges();
    // Yes saves first; false when the user cancelled, at the question or in the save dialog.
    bool settleUnsavedChanges();
    // While a render runs: says that closing stops it and what stays on the disk; false when
    // the user keeps the window.
    bool confirmStoppingRender();
    // Waits for the model's word on the saves asked for; true when the project is on disk.
    bool waitForPendingSaves();
    QString askForSavePath();

    std::unique_ptr<Ui::MainWindowClass> m_ui;
    bool m_modified = false;
    QString m_projectPath;
    // Saves requested and not yet confirmed, oldest first; the model confirms them in order. A
    // save requested before another project was opened stays as an empty entry, so that its
    // late confirmation names no file.
    QStringList m_pendingSavePaths;
    // While waitForPendingSaves runs: ends once every pending save is answered.
    QEventLoop* m_savesWait = nullptr;
    QTimer m_longOperationTimer;
    // Long operations begun and not yet ended; the timer looks again while one is open.
    int m_openLongOperations = 0;
    // While the box is shown: it closes as soon as no command runs.
    QTimer m_idleCheckTimer;
    QTimer m_autosaveTimer;
    LongOperationDialog* m_longOperationDialog = nullptr;
    Controller* m_controller = nullptr;
    std::unique_ptr<ProjectLoader> m_loader;
    // A child laid over the tabs; last, so that it goes first, before the pages.
    std::unique_ptr<SettingsPanelHeaderWidget> m_headerWidget;
};

} // namespace Velora
