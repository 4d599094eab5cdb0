#pragma once

#include <QString>
#include <QTimer>

#include <memory>

class QThread;

namespace Velora {

class Controller;
class MainWindow;
class Model;

// Builds the running system inside the process frame and takes it down after the event loop.
class SystemAssembly
{
public:
    explicit SystemAssembly(QThread* modelThread);
    ~SystemAssembly();

    // Organisation domain, application name and version, and the default font the forms were
    // laid out with, before anything else is created (after the application object).
    static void setApplicationIdentity();
    // The start-up checks of the settings file, the host and the installation, installing the
    // example presets where they are missing: empty when the program may start, else the message
    // that refuses it.
    static QString startupRefusal();

    void assemble();

    // Teardown, in this order, after the event loop.
    void deleteMainWindow();
    void deleteController();
    void deleteModel();
    void shutdownPlatform();

    static void registerMetaTypes();

    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    Controller* controller() const { return m_controller.get(); }
    // True until the start-up load of the autosave project has been asked for.
    bool isStartupLoadPending() const { return m_startupTimer.isActive(); }

private:
    QThread* m_modelThread;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<Controller> m_controller;
    QTimer m_startupTimer;
};

} // namespace Velora
