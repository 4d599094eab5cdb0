#include "app/SystemAssembly.h"

#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelThreads.h"
#include "platform/ComApi.h"
#include "platform/MediaFoundationStartup.h"
#include "presets/PresetsManager.h"
#include "records/AssetMetadata.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"
#include "records/SequenceItem.h"
#include "records/VeloraVersion.h"
#include "startup/ErrorLogger.h"
#include "startup/ResourcesHelper.h"
#include "startup/SettingsFileCheck.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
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

void SystemAssembly::setApplicationIdentity()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("KDW"));
    QCoreApplication::setApplicationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationVersion(QLatin1String(VeloraVersion));
    // Windows' dialog font; the install step maps it to a font with its widths where it is missing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
}

QString SystemAssembly::startupRefusal()
{
    // Before anything reads a setting.
    const QString settingsRefusal = SettingsFileCheck::setAsideIfUnreadable();
    if (!settingsRefusal.isEmpty())
        return settingsRefusal;
    if (!ResourcesHelper::checkHostCapabilities())
        return QStringLiteral("Your computer does not meet the minimum requirements.");
    bool installed = ResourcesHelper::checkExamplePresets(true) || ResourcesHelper::installExamplePresets();
    installed = installed && ResourcesHelper::checkPlaceholders();
    if (!installed)
        return QStringLiteral("Installation Corrupted...\nPlease reinstall Velora.");
    return {};
}

void SystemAssembly::assemble()
{
    m_model = std::make_unique<Model>();
    startModelThread(m_model.get(), m_modelThread);
    // Loaded before any view or command asks for a preset.
    m_model->setPresetStore(PresetsManager::instance());
    m_mainWindow = std::make_unique<MainWindow>();
    m_controller = std::make_unique<Controller>();
    registerMetaTypes();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MFStartup(MF_VERSION, MFSTARTUP_FULL);
    m_controller->setModel(m_model.get());
    m_controller->startTaskThread();
    m_mainWindow->setController(m_controller.get());
    m_mainWindow->showMaximized();
    m_startupTimer.setSingleShot(true);
    QObject::connect(&m_startupTimer, &QTimer::timeout, m_mainWindow.get(),
                     qOverload<>(&MainWindow::readSelectedProjectFile), Qt::QueuedConnection);
    m_startupTimer.start(400);
}

void SystemAssembly::deleteMainWindow()
{
    m_startupTimer.stop();
    m_mainWindow.reset();
}

void SystemAssembly::deleteController()
{
    // Runs what is still queued (a save asked for while closing) before the task thread stops.
    m_controller.reset();
}

void SystemAssembly::deleteModel()
{
    m_modelThread->quit();
    m_modelThread->wait();
    m_model.reset();
    // Written once no command can change it, and while the error logger can still report a
    // failed write.
    PresetsManager::destroyInstance();
    // Its lookups still running may log, so it ends before the error logger does.
    MetadataManager::deleteInstance();
    // A store that could not be written is said before the program ends.
    ErrorLogger::waitUntilRead();
}

void SystemAssembly::shutdownPlatform()
{
    MFShutdown();
    CoUninitialize();
}

} // namespace Velora
