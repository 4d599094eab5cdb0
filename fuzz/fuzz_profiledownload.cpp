// A mirror's reply to a camera-profile download, through the downloader's own handling of it:
// its status, its declared and actual size, an error, the temporary zip and the install. The
// reply comes from the input, never from a network: two bytes of status (from 100), a byte of
// flags (1: the reply fails, 2: it reports its progress), four bytes of declared size, then the
// body. Afterwards exactly one outcome was said, the temporary zip is gone, and only transform
// files are in the profile's folder, which exists only after an install.
#include "film/CameraListHelper.h"
#include "film/ProfileInfo.h"
#include "fuzz/FuzzSupport.h"
#include "presets/ProfileDownloader.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class InputReply : public QNetworkReply
{
public:
    InputReply(const QNetworkRequest& request, const QByteArray& input, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        const QByteArray head = input.left(7).leftJustified(7, '\0');
        const int status = 100 + qFromBigEndian<quint16>(head.constData()) % 500;
        const int flags = quint8(head.at(2));
        const qint64 declared = qFromBigEndian<qint32>(head.constData() + 3);
        m_body.setData(input.mid(7));
        m_body.open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setHeader(QNetworkRequest::ContentLengthHeader, declared);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QMetaObject::invokeMethod(
            this,
            [this, flags, declared] {
                if (flags & 2)
                    emit downloadProgress(m_body.size(), declared);
                if (isFinished())
                    return;
                if (flags & 1) {
                    setError(QNetworkReply::RemoteHostClosedError, QStringLiteral("closed"));
                    emit errorOccurred(QNetworkReply::RemoteHostClosedError);
                }
                finish();
            },
            Qt::QueuedConnection);
    }

    void abort() override
    {
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
        finish();
    }
    qint64 bytesAvailable() const override
    {
        return m_body.bytesAvailable() + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override { return m_body.read(data, size); }

private:
    void finish()
    {
        if (isFinished())
            return;
        setFinished(true);
        emit finished();
    }

    QBuffer m_body;
};

// Answers every request from the input at hand; asks nothing of the network.
class InputAccess : public QNetworkAccessManager
{
public:
    QByteArray input;

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new InputReply(request, input, this);
    }
};

void fault(const char* what, const QString& detail = QString())
{
    fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString temporary = Fuzz::scratch() + QStringLiteral("/tmp");
    static const QString profiles = Fuzz::dataRoot() + QStringLiteral("/Profiles");
    static const uint32_t profile = ProfileInfo::valueOfId("LM02");
    static const bool once = [] {
        QDir().mkpath(temporary);
        qputenv("TMPDIR", QFile::encodeName(temporary));
        UserSettings().setValue(QLatin1String(SettingsKeys::Mirrors[0]),
                                QStringLiteral("fuzz://mirror/Profile/"));
        return CameraListHelper::instance()->load();
    }();
    if (!once)
        fault("the catalogue did not load");
    auto access = std::make_unique<InputAccess>();
    access->input = Fuzz::bytesOf(data, size);
    ProfileDownloader downloader(std::move(access));
    ProfileDownloader::Limits limits;
    limits.replyBytes = 1 << 20;
    limits.entryBytes = 1 << 20;
    limits.totalBytes = 4 << 20;
    limits.entries = 256;
    downloader.setLimits(limits);
    int installed = 0;
    int failed = 0;
    QObject::connect(&downloader, &ProfileDownloader::downloadFinishedAndInstalled, [&] { ++installed; });
    QObject::connect(&downloader, &ProfileDownloader::downloadFailed, [&] { ++failed; });
    downloader.downloadNewProfileFromProxy(profile, 0);
    // Every reply ends one way or the other within these few events.
    for (int i = 0; i < 100 && installed + failed == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    if (installed + failed != 1 || downloader.isDownloading())
        fault("outcomes said:", QString::number(installed + failed));
    if (QFile::exists(ProfileDownloader::temporaryZipPath(profile)))
        fault("the temporary zip was left");
    const QString folder = profiles + QStringLiteral("/LM02");
    if (QFileInfo::exists(folder) != (installed == 1))
        fault("the profile folder is there after a failure or missing after an install");
    QDirIterator it(profiles, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString found = it.next();
        const QFileInfo info = it.fileInfo();
        const bool transform = info.isFile() && found.endsWith(QLatin1String(".tin"));
        const bool expected =
            found.startsWith(profiles + QStringLiteral("/LM01")) || found == folder ||
            (found.startsWith(folder + QLatin1Char('/')) && !info.isSymLink() && (info.isDir() || transform));
        if (!expected)
            fault("written beside the profile:", found);
    }
    QDir(folder).removeRecursively();
    return 0;
}
