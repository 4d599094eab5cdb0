#pragma once

#include <memory>

class QThread;
class QWidget;

namespace Velora {

// Builds the running system inside the process frame and takes it down after the event loop.
class SystemAssembly
{
public:
    explicit SystemAssembly(QThread* modelThread);
    ~SystemAssembly();

    void assemble();

    // Teardown, in this order, after the event loop.
    void deleteMainWindow();
    void deleteController();
    void deleteModel();
    void shutdownPlatform();

    static void registerMetaTypes();

private:
    QThread* m_modelThread;
    std::unique_ptr<QWidget> m_mainWindow;
};

} // namespace Velora
