#include "app/SystemAssembly.h"
#include "startup/ErrorLogger.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

using namespace Velora;

namespace {

// Shows a start-up refusal and waits until the user has closed the error dialog.
void waitForRefusal(const char* message)
{
    QEventLoop loop;
    QObject::connect(ErrorLogger::instance(), &QDialog::finished, &loop, &QEventLoop::quit);
    qCritical("%s", message);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    auto modelThread = std::make_unique<QThread>();
    SystemAssembly::setApplicationIdentity();

    ErrorLogger::instance();

    if (const char* refusal = SystemAssembly::startupRefusal()) {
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
