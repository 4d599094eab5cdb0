#include "presets/PresetFolder.h"

#include "presets/PresetsFileReader.h"
#include "presets/PresetsFileWriter.h"
#include "records/BoundedFile.h"
#include "records/CheckedSaveFile.h"
#include "records/Preset.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace Velora {

namespace {

const QString GroupFileFilter = QStringLiteral("*.vlpreset");
// A group of thousands of presets, each with its settings, fits in a few megabytes; an exported
// group carries its thumbnails too.
constexpr qint64 LargestGroupFile = 256 << 20;
// A file name's bytes that the group's name may take, leaving room for the id, the extension
// and the save's temporary suffix within the 255 bytes file systems allow.
constexpr int LongestGroupFileBase = 200;

bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QByteArray held;
    return BoundedFile::read(path, bytes.size(), &held) && held == bytes;
}

// The base cut at a character boundary so that its UTF-8 form fits the bytes given.
QString cutToBytes(const QString& base, int bytes)
{
    // Each UTF-16 unit takes a byte of UTF-8 at least: starting at the whole name made the search
    // quadratic in it, and a name of 300,000 characters held the store for minutes.
    int length = std::min(base.size(), bytes);
    while (length > 0 && base.left(length).toUtf8().size() > bytes)
        --length;
    if (length > 0 && base.at(length - 1).isHighSurrogate())
        --length;
    return base.left(length);
}

} // namespace

PresetFolder::PresetFolder(const QString& path) : m_path(path)
{
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path += QLatin1Char('/');
}

QString PresetFolder::failureLine(const QString& path, const QString& reason)
{
    return tr("%1: %2").arg(path, reason);
}

void PresetFolder::readGroups(const std::function<void(PresetsFileReader&)>& add)
{
    CheckedSaveFile::removeStaleTemporaries(QDir(m_path), GroupFileFilter);
    const QStringList names =
        QDir(m_path).entryList({GroupFileFilter}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::IgnoreCase);
    qDebug() << "Presets file available:" << names;
    struct GroupFile
    {
        QString name;
        QDateTime modified;
        std::unique_ptr<PresetsFileReader> reader;
        QSet<QUuid> presets;
    };
    // The store writes each group to one file under its id; a write stopped by a kill can leave a
    // renamed group's old file beside its new one. Files of one id that share presets (or are both
    // empty) are copies of one group: it is loaded once, from the newest, and the older files are
    // left for the next write to remove.
    std::vector<GroupFile> loaded;
    QStringList superseded;
    QStringList unread;
    for (const QString& name : names) {
        const QString path = m_path + name;
        QString failure;
        std::unique_ptr<PresetsFileReader> reader = readGroupFile(path, &failure);
        if (!reader) {
            qWarning() << "Can't read presets file" << path;
            unread << failureLine(path, failure);
            m_unreadFiles.insert(name.toLower());
            continue;
        }
        const PresetsByUuid* presets = reader->group()->getPresets();
        const QList<QUuid> uuids = presets ? presets->keys() : QList<QUuid>();
        GroupFile file{name, QFileInfo(path).lastModified(), std::move(reader),
                       QSet<QUuid>(uuids.cbegin(), uuids.cend())};
        const int id = file.reader->group()->getId();
        auto copy = std::find_if(loaded.begin(), loaded.end(), [&](const GroupFile& other) {
            return other.reader->group()->getId() == id &&
                   (other.presets.intersects(file.presets) ||
                    (other.presets.isEmpty() && file.presets.isEmpty()));
        });
        if (copy == loaded.end()) {
            loaded.push_back(std::move(file));
            continue;
        }
        if (copy->modified <= file.modified)
            std::swap(*copy, file);
        qWarning().noquote() << "Presets file" << m_path + file.name << "holds an older copy of the group in"
                             << m_path + copy->name << "- not loaded";
        superseded.append(file.name);
    }
    for (GroupFile& file : loaded) {
        add(*file.reader);
        m_ownFiles.insert(file.name);
    }
    for (const QString& name : qAsConst(superseded))
        m_ownFiles.insert(name);
    // The files stay as they are: the store never writes over what it could not read.
    if (!unread.isEmpty())
        qCritical().noquote() << tr("These preset files could not be read, and their groups are not "
                                    "shown; the files are left as they are:\n%1")
                                     .arg(unread.join(QLatin1Char('\n')));
}

std::unique_ptr<PresetsFileReader> PresetFolder::readGroupFile(const QString& path, QString* failure)
{
    BoundedFile file;
    // Only a regular file: a FIFO would block the open, a folder or device is no group.
    if (!file.open(path, LargestGroupFile)) {
        qWarning() << "Something wen't wrong when trying to open presets file" << path << "-"
                   << file.failure();
        if (failure)
            *failure = file.failure();
        return nullptr;
    }
    auto reader = std::make_unique<PresetsFileReader>();
    if (!reader->read(&file.file())) {
        qWarning() << "Something wen't wrong when trying to read presets file" << path;
        if (failure)
            *failure = tr("%1 (line %2)").arg(reader->errorString()).arg(reader->lineNumber());
        return nullptr;
    }
    if (!reader->group()) {
        qWarning() << "Something wen't wrong when creating Presets from file" << path;
        if (failure)
            *failure = tr("It holds no preset group.");
        return nullptr;
    }
    return reader;
}

QString PresetFolder::groupFileName(int id, const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("preset_group_%1.vlpreset").arg(id);
    QString base = name.toLower();
    for (QChar& c : base) {
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    // A leading dot would hide the file from the listing that loads the groups.
    if (base.startsWith(QLatin1Char('.')))
        base[0] = QLatin1Char('_');
    // A name too long for a file name is cut, and the id keeps cut names of groups apart.
    if (base.toUtf8().size() > LongestGroupFileBase)
        base = cutToBytes(base, LongestGroupFileBase) + QStringLiteral("_%1").arg(id);
    return base + QStringLiteral(".vlpreset");
}

QList<std::pair<const PresetGroup*, QString>> PresetFolder::groupFiles(const PresetGroupsById& groups) const
{
    QList<int> ids = groups.keys();
    std::sort(ids.begin(), ids.end());
    QList<std::pair<const PresetGroup*, QString>> files;
    QSet<QString> taken = m_unreadFiles;
    for (int id : qAsConst(ids)) {
        const PresetGroup* group = groups.value(id);
        QString name = groupFileName(id, group->getName());
        // Names equal but for case or blanks would share a file; the later group takes its id.
        if (taken.contains(name.toLower()))
            name = groupFileName(id, group->getName() + QStringLiteral("_%1").arg(id));
        taken.insert(name.toLower());
        files.append({group, name});
    }
    return files;
}

QStringList PresetFolder::writeGroups(const PresetGroupsById& groups)
{
    QDir().mkpath(m_path);
    QStringList unwritten;
    bool written = true;
    QSet<QString> kept;
    for (const auto& [group, name] : groupFiles(groups)) {
        kept.insert(name);
        const QString failure = writeGroup(group, name);
        if (!failure.isEmpty()) {
            unwritten << failureLine(m_path + name, failure);
            written = false;
        }
    }
    // Files of groups that are gone go only once every group is safely on disk: a group that
    // failed keeps whatever file it had. Files this store never read are not its to remove.
    if (written) {
        for (const QString& name : qAsConst(m_ownFiles)) {
            QFile file(m_path + name);
            if (kept.contains(name) || file.remove() || !file.exists())
                continue;
            // Tried again at the next write; until then the group would come back at a start.
            unwritten << failureLine(file.fileName(), file.errorString());
            kept.insert(name);
        }
        m_ownFiles = kept;
    }
    return unwritten;
}

QString PresetFolder::writeGroup(const PresetGroup* group, const QString& fileName) const
{
    const QString path = m_path + fileName;
    qDebug() << "Should save presets group to:" << path;
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    PresetsFileWriter writer;
    if (!writer.writeGroupToFile(&content, group, false)) {
        qWarning() << "Something wen't wrong when trying to save presets files.";
        return tr("The group could not be written.");
    }
    // A file that holds these bytes already stays as it is: an unchanged group on a full disk
    // or in a read-only folder has nothing to lose.
    if (holdsExactly(path, content.data()))
        return QString();
    // Written beside the old file and swapped in, so a failed write leaves the old one.
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Presets group not written to" << path << "-" << file.failure();
        return file.failure();
    }
    // A failed write leaves its error for the commit, which then fails and says why.
    file.write(content.data());
    if (!file.commitChecked()) {
        qWarning().noquote() << "Presets group not written to" << path << "-" << file.failure();
        return file.failure();
    }
    return QString();
}

} // namespace Velora
