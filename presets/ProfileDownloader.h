#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>

#include <memory>

class QuaZip;

namespace Velora {

struct ProfileInfo;

// Fetches a camera profile's zip file from the chosen mirror and installs its transform
// files into the data root's "Profiles" folder. GUI thread only.
class ProfileDownloader : public QObject
{
    Q_OBJECT
public:
    // Bounds on what a hostile mirror can make the program hold or write.
    struct Limits
    {
        qint64 replyBytes = 256ll << 20;
        qint64 entryBytes = 64ll << 20;
        qint64 totalBytes = 512ll << 20;
        int entries = 4096;
        // A reply that sends nothing for this long has failed.
        int stallMilliseconds = 60000;
    };

    // Requests go through manager when one is given (the downloader takes it), else through a
    // network access manager of its own.
    explicit ProfileDownloader(std::unique_ptr<QNetworkAccessManager> manager = nullptr);
    ~ProfileDownloader() override;

    void downloadNewProfileFromProxy(uint profile, uint mirrorIndex);
    // Whether a request is out; a start without an address for its mirror sends none.
    bool isDownloading() const { return m_reply != nullptr; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    // The temporary copy of a profile's download.
    static QString temporaryZipPath(uint profile);
    // The entry's path below the profile folder, without its top-level folder; empty when the
    // entry must not be written (absolute, climbing, empty parts).
    static QString relativeTargetName(const QString& entryName);
    // Installs the ".tin" entries of an archive's bytes into an existing folder: the number
    // written, or -1 when the archive cannot be read or a bound was hit.
    static int installArchive(const QByteArray& archive, const QString& folder, const Limits& limits);

signals:
    void downloadFinishedAndInstalled(uint profile);
    // Spelt so: the panel and the tests connect to these names.
    void downloalProgress(int bytesReceived);
    void downloalProgressMax(int bytesTotal);
    // A download that ended without installing anything, so the progress display can go.
    void downloadFailed(uint profile);

public slots:
    void downloadFinished(QNetworkReply* reply);
    void cancelCurrentDownload();
    void downloadProgressUpdate(qint64 bytesReceived, qint64 bytesTotal);
    void errors(QNetworkReply::NetworkError code);

private:
    // Reports a failure to the user and drops the download.
    void fail(const QString& message);
    bool writeTemporaryZip(const QByteArray& bytes, const QString& path);
    // Writes the ".tin" entries; the number written, or -1 when a bound was hit.
    static int unpack(QuaZip& zip, const QString& folder, const Limits& limits);
    // Copies the open entry to a new file; false (and no file) on any failure.
    static bool copyEntry(QuaZip& zip, const QString& target, const Limits& limits, qint64* totalWritten);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    uint m_profile = 0;
    QStringList m_mirrors;
    Limits m_limits;
    quint64 m_cancels = 0;
};

} // namespace Velora
