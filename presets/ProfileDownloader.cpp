/*
 * Fetches a profile's zip from a configured mirror, unpacks its .tin files into a new folder under
 * "Profiles" and reports the outcome by signals. One download runs at a time: m_reply is its reply
 * and m_profile its number, and cancelCurrentDownload clears both at every end, good or bad. A
 * finished reply goes from downloadFinished through writeTemporaryZip and unpack to copyEntry,
 * while errors go through fail. Because processEvents can let other calls in midway, m_cancels and
 * the comparison with m_reply tell whether a download is still the current one.
 */
#include "presets/ProfileDownloader.h"

#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <limits>
#include <memory>

namespace Velora {

namespace {

const QString NoAddressText =
    QStringLiteral("No download address is set for this location.<br />The setting \"%1\" in %2 holds it.");
const QString DownloadFailedText = QStringLiteral(
    "Can't download selected profile.<br />Please download desired profile from Velora website.");
const QString OpenFailedText = QStringLiteral(
    "Can't open downloaded profile.<br />Please download desired profile from Velora website.");
const QString NoFolderText =
    QStringLiteral("Can't find profile folder.<br />Please download desired profile from Velora website.");
const QString InstallFailedText = QStringLiteral(
    "Can't install downloaded profile.<br />Please download desired profile from Velora website.");

// A request for a non-empty, strictly valid address; an invalid URL otherwise.
QUrl strictUrl(const QString& address)
{
    if (address.isEmpty())
        return QUrl();
    return QUrl(address, QUrl::StrictMode);
}

// The progress signals carry int: 3000000000 becomes 2147483647 instead of wrapping, and -1, Qt's
// value for an unknown total, passes unchanged.
int clampedInt(qint64 value)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), value, std::numeric_limits<int>::max()));
}

// A transform stem names one folder inside "Profiles".
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// A NUL ends the name the file system sees, so what was checked would not be what is created.
bool hasControlCharacter(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool isLinkEntry(const QuaZipFileInfo64& info)
{
    // For entries made on Unix the upper 16 bits of the attributes hold the file mode. 0120777
    // masked gives 0120000, a symbolic link; 0100644 gives 0100000, a regular file.
    constexpr quint32 TypeMask = 0170000;
    constexpr quint32 LinkType = 0120000;
    return ((info.externalAttr >> 16) & TypeMask) == LinkType;
}

} // namespace

ProfileDownloader::ProfileDownloader(std::unique_ptr<QNetworkAccessManager> manager)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=false"));
    UserSettings settings;
    // Empty addresses are kept too, so an index in m_mirrors matches the same index in
    // SettingsKeys::Mirrors.
    for (const char* key : SettingsKeys::Mirrors)
        m_mirrors.append(settings.value(QLatin1String(key)).toString());
    m_manager = manager ? std::move(manager) : std::make_unique<QNetworkAccessManager>();
    // Never from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    const QUrl ping = strictUrl(settings.value(QLatin1String(SettingsKeys::PingAddress)).toString());
    if (ping.isValid()) {
        // The manager reports this reply to downloadFinished as well, which ignores it because it
        // is not m_reply.
        QNetworkReply* reply = m_manager->get(QNetworkRequest(ping));
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    connect(m_manager.get(), &QNetworkAccessManager::finished, this, &ProfileDownloader::downloadFinished);
}

ProfileDownloader::~ProfileDownloader()
{
    // Comes first, so that the abort inside cancelCurrentDownload cannot call back through the
    // manager into an object being destroyed.
    m_manager->disconnect();
    cancelCurrentDownload();
    m_mirrors.clear();
}

QString ProfileDownloader::temporaryZipPath(uint profile)
{
    // Profile 42 gives "42.zip" in the temporary folder, the same name for each download of that
    // profile.
    return QDir::tempPath() + QLatin1Char('/') + QString::number(profile) + QStringLiteral(".zip");
}

void ProfileDownloader::downloadNewProfileFromProxy(uint profile, uint mirrorIndex)
{
    // Runs before the checks, so even a request that is then turned down ends the running
    // download.
    cancelCurrentDownload();
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    if (!info)
        return;
    if (mirrorIndex >= uint(m_mirrors.size())) {
        qDebug() << "No mirror of index" << mirrorIndex;
        return;
    }
    // Set before the first possible fail, which sends this number with downloadFailed.
    m_profile = profile;
    if (m_mirrors.at(int(mirrorIndex)).isEmpty()) {
        // Said to the user, who can only mend it in the settings file.
        fail(NoAddressText.arg(QLatin1String(SettingsKeys::Mirrors[mirrorIndex]), UserSettings().fileName()));
        return;
    }
    // The parts are joined as they are: "M/" and the stem "abc" give "M/abc.zip". No slash is
    // added, so the setting must end with one if the address needs it.
    const QString address =
        m_mirrors.at(int(mirrorIndex)) + QString::fromUtf8(info->transformStem) + QStringLiteral(".zip");
    qDebug() << "Set to download profile:" << address;
    const QUrl url = strictUrl(address);
    if (!url.isValid()) {
        fail(DownloadFailedText);
        return;
    }
    QNetworkRequest request(url);
    // Qt aborts the transfer when no bytes move for this long; that arrives in errors() as a
    // cancelled operation.
    request.setTransferTimeout(m_limits.stallMilliseconds);
    // m_reply is null at this point and cannot show a cancel, but each cancelCurrentDownload
    // raises the counter, so a changed value does.
    const quint64 cancels = m_cancels;
    QCoreApplication::processEvents();
    // A cancel (or another download) during those events means this request is not wanted.
    if (cancels != m_cancels)
        return;
    QElapsedTimer timer;
    timer.start();
    m_reply = m_manager->get(request);
    qDebug() << "get time:" << timer.elapsed() << "ms";
    // The end of the reply needs no connection here, since the manager's finished signal was
    // connected in the constructor.
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ProfileDownloader::downloadProgressUpdate);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &ProfileDownloader::errors);
}

void ProfileDownloader::downloadProgressUpdate(qint64 bytesReceived, qint64 bytesTotal)
{
    // The announced total is tested too, so an oversized reply is dropped before it has all
    // arrived. An unknown total of -1 passes, and the received count then sets the limit.
    if (bytesReceived > m_limits.replyBytes || bytesTotal > m_limits.replyBytes) {
        qDebug() << "Reply too large:" << bytesReceived << bytesTotal;
        fail(DownloadFailedText);
        return;
    }
    emit downloalProgress(clampedInt(bytesReceived));
    emit downloalProgressMax(clampedInt(bytesTotal));
    // Stays last: these events may cancel or finish the download, so nothing after them could rely
    // on m_reply.
    QCoreApplication::processEvents();
}

void ProfileDownloader::errors(QNetworkReply::NetworkError code)
{
    qDebug() << "Network request got error with code:" << code;
    // A user's cancel disconnects first, so even a cancelled operation here is a failure (a stall).
    fail(DownloadFailedText);
}

void ProfileDownloader::cancelCurrentDownload()
{
    // Raised even without a reply, to stop a request that is still waiting in processEvents.
    ++m_cancels;
    if (!m_reply)
        return;
    // Cleared first: aborting finishes the reply at once, and that must not look current.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_profile = 0;
    // Cuts the reply's own signals to this object, so the abort does not come back through
    // errors() as a failure.
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    // Deleted later, because this can run inside a signal of that very reply.
    reply->deleteLater();
}

void ProfileDownloader::fail(const QString& message)
{
    // Copied because cancelCurrentDownload resets m_profile to 0. The signal goes out last, when
    // the state is clear and a slot may start another download.
    const uint profile = m_profile;
    qCritical().noquote() << message;
    cancelCurrentDownload();
    emit downloadFailed(profile);
}

void ProfileDownloader::downloadFinished(QNetworkReply* reply)
{
    // Ignores the ping and cancelled replies. After errors() has failed a download m_reply is
    // null, so its finished signal does not report the failure twice.
    if (!reply || reply != m_reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "URL error:" << reply->errorString();
        fail(DownloadFailedText);
        return;
    }
    // A redirect that was not followed, or any other non-success status, carries no profile.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status reads as 0 and is refused. The size is checked again here, before readAll
    // copies the body.
    if (status < 200 || status > 299 || reply->bytesAvailable() > m_limits.replyBytes) {
        fail(DownloadFailedText);
        return;
    }
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(m_profile);
    const QString stem = info ? QString::fromUtf8(info->transformStem) : QString();
    const QString zipPath = temporaryZipPath(m_profile);
    qDebug() << "temp folder where the zip file will be saved:" << zipPath;

    QuaZip zip(zipPath);
    QString failure;
    int written = 0;
    QString profileFolder;
    if (!writeTemporaryZip(reply->readAll(), zipPath)) {
        failure = DownloadFailedText;
    } else if (!zip.open(QuaZip::mdUnzip)) {
        failure = OpenFailedText;
    } else {
        qDebug() << "Zip open";
        const std::unique_ptr<QString> root(FilmStockHelper::instance()->dataRootPath());
        const QString profiles = root ? *root + QStringLiteral("/Profiles") : QString();
        if (profiles.isEmpty() || !QFileInfo(profiles).isDir()) {
            failure = NoFolderText;
        } else {
            qDebug() << "Profile folder found";
            // mkdir answers false when the folder already exists, so an installed profile is left
            // untouched and the removal below can only hit a folder made here. A missing profile
            // gives an empty stem, which is refused as well.
            if (!isPlainFolderName(stem) || !QDir(profiles).mkdir(stem)) {
                failure = InstallFailedText;
            } else {
                qDebug() << "subProfile folder created";
                profileFolder = profiles + QLatin1Char('/') + stem;
                written = unpack(zip, profileFolder, m_limits);
                // An empty or partial install must not look installed.
                if (written <= 0) {
                    QDir(profileFolder).removeRecursively();
                    failure = InstallFailedText;
                }
            }
        }
    }
    // Closed before the file is removed, since Windows does not delete a file that is open. Both
    // steps run whether or not the install worked.
    zip.close();
    QFile::remove(zipPath);
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    // Copied before the cancel, which here only releases the finished reply and resets m_profile.
    const uint profile = m_profile;
    cancelCurrentDownload();
    emit downloadFinishedAndInstalled(profile);
}

bool ProfileDownloader::writeTemporaryZip(const QByteArray& bytes, const QString& path)
{
    // Whatever sits at the name (a stale file, a planted link) goes, and the file is new.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A short write, as on a full disk, counts as a failure; downloadFinished removes what was
    // left.
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    qDebug() << "Zip written";
    return ok;
}

// Drops the archive's top folder and answers the rest, or an empty string to refuse the entry.
// "Pack/a.tin" and "Pack\a.tin" give "a.tin"; "a.tin", "/a.tin", "Pack/../a.tin" and "Pack//a.tin"
// are refused.
QString ProfileDownloader::relativeTargetName(const QString& entryName)
{
    if (hasControlCharacter(entryName))
        return QString();
    QString name = entryName;
    // Done before the checks below, so that a leading backslash counts as absolute and ".."
    // between backslashes is seen as a part.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch())
        return QString();
    const int slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    const QStringList parts = name.mid(slash + 1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    return parts.join(QLatin1Char('/'));
}

// Unpacks from memory without a temporary file. The folder must exist already, as unpack creates
// files but no folders.
int ProfileDownloader::installArchive(const QByteArray& archive, const QString& folder, const Limits& limits)
{
    QBuffer buffer;
    buffer.setData(archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return -1;
    const int written = unpack(zip, folder, limits);
    zip.close();
    return written;
}

// Answers the number of files written, or -1 when the archive as a whole is given up: too many
// entries, too many bytes in total, or a zip error. A single unsuitable entry is only skipped.
int ProfileDownloader::unpack(QuaZip& zip, const QString& folder, const Limits& limits)
{
    // The closing slash matters for the prefix test: without it "/p/abcd/x" would pass as lying
    // inside "/p/abc".
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    int written = 0;
    int entries = 0;
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Counts entries of every kind, not just .tin files, so a long list of others also reaches
        // the limit.
        if (++entries > limits.entries) {
            qDebug() << "Archive has too many entries";
            return -1;
        }
        const QString name = zip.getCurrentFileName();
        if (!name.endsWith(QLatin1String(".tin")))
            continue;
        QuaZipFileInfo64 info;
        const QString relative = relativeTargetName(name);
        const QString target = QDir::cleanPath(base + relative);
        // The size tested here is only what the archive declares; copyEntry counts the bytes that
        // really come out.
        if (relative.isEmpty() || !target.startsWith(base) || !zip.getCurrentFileInfo(&info) ||
            isLinkEntry(info) || qint64(info.uncompressedSize) > limits.entryBytes) {
            qDebug() << "Skipping archive entry" << name;
            continue;
        }
        qDebug() << "Saving file:" << target;
        if (!copyEntry(zip, target, limits, &total)) {
            qDebug() << "Can't save unzipped file ( " << name << ") to disk";
            // Tells the two failures apart: over the total limit the whole archive is abandoned,
            // otherwise just this entry is lost.
            if (total > limits.totalBytes)
                return -1;
            continue;
        }
        ++written;
    }
    // The loop stops both at the end of the list and on a read error; the error code shows which
    // it was.
    return zip.getZipError() == UNZ_OK ? written : -1;
}

bool ProfileDownloader::copyEntry(QuaZip& zip, const QString& target, const Limits& limits,
                                  qint64* totalWritten)
{
    // The file is created under the bytes the system is given; they must name the checked path.
    const QByteArray encoded = QFile::encodeName(target);
    // A character the file system's encoding cannot hold would come back changed, so the entry is
    // refused instead of landing under another name.
    if (encoded.contains('\0') || QFile::decodeName(encoded) != target)
        return false;
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    // New only: an entry never writes through something already there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    qint64 size = 0;
    bool ok = true;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = entry.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Counted before writing, so a block that passes a limit is not written, yet stays in the
        // total where unpack looks for it. size covers this entry, totalWritten the whole archive.
        size += n;
        *totalWritten += n;
        if (size > limits.entryBytes || *totalWritten > limits.totalBytes ||
            out.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
    }
    entry.close();
    // Read after the close, because a checksum mismatch is reported only then.
    ok = ok && entry.getZipError() == UNZ_OK;
    out.close();
    // A partial file is removed. It was created by this call, so no earlier file can be lost.
    if (!ok)
        out.remove();
    return ok;
}

} // namespace Velora
