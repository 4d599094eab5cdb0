#include "app/SystemAssembly.h"

#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/SequenceItem.h"
#include "platform/ComApi.h"
#include "platform/MediaFoundationStartup.h"

#include <QMainWindow>
#include <QMetaType>
#include <QThread>

namespace Velora {

SystemAssembly::SystemAssembly(QThread* modelThread) : m_modelThread(modelThread) {}

SystemAssembly::~SystemAssembly() = default;

void SystemAssembly::registerMetaTypes()
{
    // Bare names and the namespace-qualified names name the same types.
    qRegisterMetaType<AssetMetadata>("AssetMetadata");
    qRegisterMetaTypeStreamOperators<AssetMetadata>("AssetMetadata");
    qRegisterMetaType<AssetMetadata>("Velora::AssetMetadata");
    qRegisterMetaType<ColorWheelData>("ColorWheelData");
    qRegisterMetaType<ColorWheelData>("Velora::ColorWheelData");
    qRegisterMetaType<SequenceItem>("SequenceItem");
    qRegisterMetaType<SequenceItem>("Velora::SequenceItem");
    qRegisterMetaType<HistogramSliderData>("HistogramSliderData");
    qRegisterMetaType<HistogramSliderData>("Velora::HistogramSliderData");
}

void SystemAssembly::assemble()
{
    m_modelThread->start(QThread::InheritPriority);
    // Loaded before any view or command asks for a preset.
    PresetsManager::instance();
    // Until the main window exists, a plain window stands in for it.
    auto* window = new QMainWindow();
    window->setObjectName(QStringLiteral("Velora__MainWindowClass"));
    window->setWindowTitle(QStringLiteral("Velora"));
    m_mainWindow.reset(window);
    registerMetaTypes();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MFStartup(MF_VERSION, MFSTARTUP_FULL);
    m_mainWindow->showMaximized();
}

void SystemAssembly::deleteMainWindow()
{
    m_mainWindow.reset();
}

void SystemAssembly::deleteController() {}

void SystemAssembly::deleteModel()
{
    m_modelThread->quit();
    m_modelThread->wait();
    // Once no command can change it, and while the error logger can still report a failed write.
    PresetsManager::destroyInstance();
}

void SystemAssembly::shutdownPlatform()
{
    MFShutdown();
    CoUninitialize();
}

} // namespace Velora
