#include "fuzz/FuzzSupport.h"

#include "film/FilmStockHelper.h"
#include "tools/DataRootGenerator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>
#include <memory>

namespace Velora::Fuzz {

namespace {

// Thousands of inputs a second would otherwise each write their complaints.
void dropMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

struct Setting
{
    explicit Setting(Application kind)
    {
        const QString base = QDir::tempPath() + QStringLiteral("/velora-fuzz-XXXXXX");
        folder = std::make_unique<QTemporaryDir>(base);
        // Targets clear folders under it: without it they would be named from the file system's root.
        if (!folder->isValid())
            std::abort();
        const QByteArray path = QFile::encodeName(folder->path());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PROGRAMDATA"})
            qputenv(name, path + '/' + name);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(&dropMessages);
        static int argc = 1;
        static char name[] = "velora-fuzz";
        static char* argv[] = {name, nullptr};
        if (kind == Application::Gui)
            application = std::make_unique<QGuiApplication>(argc, argv);
        else
            application = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Velora"));
        // Qt's image plugins made now outlive whatever a target ends at exit (lookups save
        // thumbnails until the metadata service is gone).
        QBuffer picture;
        picture.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_RGB32).save(&picture, "BMP");
        DataRootGenerator generator(QString::fromLocal8Bit(qgetenv("PROGRAMDATA")));
        root = generator.dataRoot();
        QDir().mkpath(root + QStringLiteral("/Profiles/LM01"));
        QDir().mkpath(root + QStringLiteral("/LUTS_V1"));
        if (!generator.writeCatalogue())
            std::abort();
    }

    // Lookups the readers started still use the application's image plugins.
    ~Setting()
    {
        QThreadPool::globalInstance()->waitForDone();
        application.reset();
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QCoreApplication> application;
    QString root;
};

Setting& setting(Application kind = Application::Core)
{
    static Setting s(kind);
    return s;
}

} // namespace

QString scratch(Application application)
{
    return setting(application).folder->path();
}

QString dataRoot()
{
    return setting().root;
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray dataFileOf(const QByteArray& input, int payloadSize)
{
    if (input.isEmpty() || (input.at(0) & 1) == 0 || input.size() < 2)
        return input;
    const QByteArray unit = input.mid(1);
    QByteArray payload;
    payload.reserve(payloadSize);
    while (payload.size() < payloadSize)
        payload += unit;
    payload.truncate(payloadSize);
    // An identity substitution block: the payload reads back as it is, at no cost to encode.
    QByteArray block(FilmStockHelper::TailSize, '\0');
    for (int i = 0; i < 256; ++i)
        block[i] = char(i);
    return payload + block;
}

} // namespace Velora::Fuzz
