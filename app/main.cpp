#include "app/SystemAssembly.h"
#include "startup/ErrorLogger.h"

#include <QApplication>
#include <QDebug>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

using namespace Velora;

namespace {

// Shows a start-up refusal and waits until the user has closed the error dialog. The logger runs
// events while it shows the dialog, so an answer given at once has already finished it: a loop
// started only after that would wait for ever.
void waitForRefusal(const QString& message)
{
    qCritical().noquote() << message;
    ErrorLogger::waitUntilRead();
}

} // namespace

int main(int argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    auto modelThread = std::make_unique<QThread>();
    SystemAssembly::setApplicationIdentity();

    ErrorLogger::instance();

    if (const QString refusal = SystemAssembly::startupRefusal(); !refusal.isEmpty()) {
        waitForRefusal(refusal);
        return -1;
    }

    // Codecs and formats register themselves since FFmpeg 4; only the network layer remains.
    avformat_network_init();

    SystemAssembly assembly(modelThread.get());
    assembly.assemble();
    const int exitCode = app->exec();
    qDebug() << "After Qt main loop";
    assembly.deleteMainWindow();
    qDebug() << "After deletion of MainWindow";
    assembly.deleteController();
    qDebug() << "After deletion of Controller";
    assembly.deleteModel();
    qDebug() << "After deletion of Model";
    assembly.shutdownPlatform();
    return exitCode;
}
