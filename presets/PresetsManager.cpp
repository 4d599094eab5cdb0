#include "presets/PresetsManager.h"

#include "presets/PresetsFileReader.h"
#include "presets/PresetsFileWriter.h"
#include "records/BoundedFile.h"
#include "records/BoundedImageReader.h"
#include "records/CheckedSaveFile.h"
#include "records/PathsHelper.h"
#include "records/Preset.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Velora {

namespace {

QRecursiveMutex s_instanceMutex;
PresetsManager* s_instance = nullptr;

bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QByteArray held;
    return BoundedFile::read(path, bytes.size(), &held) && held == bytes;
}

const QString GroupFileFilter = QStringLiteral("*.vlpreset");
// A group of thousands of presets, each with its settings, fits in a few megabytes; an exported
// group carries its thumbnails too.
constexpr qint64 LargestGroupFile = 256 << 20;

// Stores written before that may hold larger ones; beyond this they are not decoded at all.
const QSize LargestStoredThumbnail(4096, 4096);
constexpr qint64 LargestThumbnailFile = 4096LL * 4096 * 4 + (1 << 20);
// TIFF's LZW, which Qt's TIFF writer knows as compression 1.
constexpr int LzwCompression = 1;
// A file name's bytes that the group's name may take, leaving room for the id, the extension
// and the save's temporary suffix within the 255 bytes file systems allow.
constexpr int LongestGroupFileBase = 200;

QImage readThumbnailFile(const QString& path)
{
    return BoundedImageReader("tiff", LargestStoredThumbnail).readFile(path, LargestThumbnailFile);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("PresetsManager", text);
}

// Why the picture could not be written there; empty when it was.
QString writeThumbnailFile(const QString& path, const QImage& image)
{
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.failure();
    QImageWriter writer(&file, "tiff");
    writer.setCompression(LzwCompression);
    if (!writer.write(image))
        return file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    return file.commitChecked() ? QString() : file.failure();
}

// Why the folder could not be made; empty when it is there.
QString makeFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

QString unwrittenLine(const QString& path, const QString& reason)
{
    return translated("%1: %2").arg(path, reason);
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

PresetsManager::PresetsManager(const QString& presetsFolder)
    : m_folder(presetsFolder), m_defaultLoaded(false), m_highestPresetNumber(0)
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_thumbnailDir.setPath(m_folder + QStringLiteral("thumbnails"));
    QMutexLocker lock(&m_mutex);
    loadPresets();
}

PresetsManager::~PresetsManager()
{
    QMutexLocker lock(&m_mutex);
    m_closing = true;
    writePresetsToDisk();
    qDeleteAll(m_groups);
}

PresetsManager* PresetsManager::instance()
{
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance) {
        s_instance = new PresetsManager(PathsHelper::instance()->presetsFolder());
        qAddPostRoutine(&PresetsManager::destroyInstance);
    }
    return s_instance;
}

void PresetsManager::destroyInstance()
{
    QMutexLocker lock(&s_instanceMutex);
    delete std::exchange(s_instance, nullptr);
}

void PresetsManager::loadPresets()
{
    qDebug() << "Loading templates from" << m_folder;
    CheckedSaveFile::removeStaleTemporaries(QDir(m_folder), GroupFileFilter);
    const QStringList names =
        QDir(m_folder).entryList({GroupFileFilter}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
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
        const QString path = m_folder + name;
        QString failure;
        std::unique_ptr<PresetsFileReader> reader = readGroupFile(path, &failure);
        if (!reader) {
            qWarning() << "Can't read presets file" << path;
            unread << unwrittenLine(path, failure);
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
        qWarning().noquote() << "Presets file" << m_folder + file.name
                             << "holds an older copy of the group in" << m_folder + copy->name
                             << "- not loaded";
        superseded.append(file.name);
    }
    m_groups.reserve(int(loaded.size()));
    for (GroupFile& file : loaded) {
        addReadGroup(*file.reader);
        m_ownFiles.insert(file.name);
    }
    for (const QString& name : qAsConst(superseded))
        m_ownFiles.insert(name);
    // The files stay as they are: the store never writes over what it could not read.
    if (!unread.isEmpty())
        qCritical().noquote() << translated("These preset files could not be read, and their groups are not "
                                            "shown; the files are left as they are:\n%1")
                                     .arg(unread.join(QLatin1Char('\n')));
}

std::unique_ptr<PresetsFileReader> PresetsManager::readGroupFile(const QString& path, QString* failure) const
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
            *failure = translated("%1 (line %2)").arg(reader->errorString()).arg(reader->lineNumber());
        return nullptr;
    }
    if (!reader->group()) {
        qWarning() << "Something wen't wrong when creating Presets from file" << path;
        if (failure)
            *failure = translated("It holds no preset group.");
        return nullptr;
    }
    return reader;
}

int PresetsManager::readPresetsFile(const QString& path, QString* failure)
{
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<PresetsFileReader> reader = readGroupFile(path, failure);
    return reader ? addReadGroup(*reader) : -1;
}

int PresetsManager::addReadGroup(PresetsFileReader& reader)
{
    PresetGroup* group = reader.takeGroup();
    const QHash<QByteArray, QByteArray> renewed = renewClashingUuids(group);
    int id = group->getId();
    while (m_groups.contains(id))
        ++id;
    group->setId(id);
    m_groups.insert(id, group);
    m_highestPresetNumber = std::max(m_highestPresetNumber, reader.highestPresetNumber());
    // A renewed preset shows the picture of the preset it duplicates unless the file brings one.
    for (auto it = renewed.cbegin(); it != renewed.cend(); ++it)
        copyThumbnail(it.key(), it.value());
    if (reader.hasThumbnails()) {
        for (auto it = reader.thumbnails().cbegin(); it != reader.thumbnails().cend(); ++it) {
            // Only the group's own presets take images, so a file cannot replace another
            // group's thumbnails.
            const QByteArray presetId = renewed.value(it.key(), it.key());
            if (group->getPreset(QUuid(presetId)))
                setNewThumbnailForId(&it.value(), presetId, false);
        }
    }
    loadGroupThumbnails(group);
    return id;
}

QHash<QByteArray, QByteArray> PresetsManager::renewClashingUuids(PresetGroup* group) const
{
    QHash<QByteArray, QByteArray> renewed;
    PresetsByUuid* presets = group->getPresets();
    if (!presets)
        return renewed;
    const QList<QUuid> uuids = presets->keys();
    for (const QUuid& uuid : uuids) {
        if (!findPreset(uuid.toByteArray()))
            continue;
        Preset* preset = presets->take(uuid);
        preset->setUuid(QUuid::createUuid());
        qInfo().noquote() << "Preset" << uuid.toString() << "is already in the store; it takes the new UUID"
                          << preset->getUuid().toString();
        renewed.insert(uuid.toByteArray(), preset->getId());
        group->addPreset(preset);
    }
    return renewed;
}

QString PresetsManager::groupFileName(int id, const QString& name)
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

QList<std::pair<const PresetGroup*, QString>> PresetsManager::groupFiles() const
{
    QList<int> ids = m_groups.keys();
    std::sort(ids.begin(), ids.end());
    QList<std::pair<const PresetGroup*, QString>> files;
    QSet<QString> taken = m_unreadFiles;
    for (int id : qAsConst(ids)) {
        const PresetGroup* group = m_groups.value(id);
        QString name = groupFileName(id, group->getName());
        // Names equal but for case or blanks would share a file; the later group takes its id.
        if (taken.contains(name.toLower()))
            name = groupFileName(id, group->getName() + QStringLiteral("_%1").arg(id));
        taken.insert(name.toLower());
        files.append({group, name});
    }
    return files;
}

void PresetsManager::writePresetsToDisk()
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "Saving Presets to" << m_folder;
    QDir().mkpath(m_folder);
    QStringList unwritten = writeUnwrittenThumbnails();
    bool written = true;
    QSet<QString> kept;
    for (const auto& [group, name] : groupFiles()) {
        kept.insert(name);
        const QString failure = writeSinglePresetsGroupToDisk(group, name);
        if (!failure.isEmpty()) {
            unwritten << unwrittenLine(m_folder + name, failure);
            written = false;
        }
    }
    // Files of groups that are gone go only once every group is safely on disk: a group that
    // failed keeps whatever file it had. Files this store never read are not its to remove.
    if (written) {
        for (const QString& name : qAsConst(m_ownFiles)) {
            QFile file(m_folder + name);
            if (kept.contains(name) || file.remove() || !file.exists())
                continue;
            // Tried again at the next write; until then the group would come back at a start.
            unwritten << unwrittenLine(file.fileName(), file.errorString());
            kept.insert(name);
        }
        m_ownFiles = kept;
    }
    if (unwritten.isEmpty())
        return;
    const char* text =
        m_closing
            ? QT_TRANSLATE_NOOP("PresetsManager", "The presets could not be saved as Velora closes:\n%1\n"
                                                  "Their changes since they were last saved are lost.")
            : QT_TRANSLATE_NOOP("PresetsManager",
                                "The presets could not be saved:\n%1\nThey are kept while "
                                "Velora runs and saved again at the next change of a preset "
                                "and when Velora closes.");
    qCritical().noquote() << translated(text).arg(unwritten.join(QLatin1Char('\n')));
}

QStringList PresetsManager::writeUnwrittenThumbnails()
{
    QStringList unwritten;
    for (auto it = m_unwrittenThumbnails.begin(); it != m_unwrittenThumbnails.end();) {
        const QUuid uuid(it.key());
        const QString path = getThumbnailPath(&uuid, true);
        QString failure = makeFolder(getThumbnailPath(&uuid, false));
        if (failure.isEmpty())
            failure = writeThumbnailFile(path, it.value());
        if (failure.isEmpty()) {
            it = m_unwrittenThumbnails.erase(it);
            continue;
        }
        unwritten << unwrittenLine(path, failure);
        ++it;
    }
    return unwritten;
}

QString PresetsManager::writeSinglePresetsGroupToDisk(const PresetGroup* group, const QString& fileName)
{
    QMutexLocker lock(&m_mutex);
    const QString path = m_folder + fileName;
    qDebug() << "Should save presets group to:" << path;
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    PresetsFileWriter writer;
    if (!writer.writeGroupToFile(&content, group, false)) {
        qWarning() << "Something wen't wrong when trying to save presets files.";
        return translated("The group could not be written.");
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

const PresetGroupsById* PresetsManager::getGroups() const
{
    checkReader("group list");
    return &m_groups;
}

PresetGroup* PresetsManager::getGroup(int id) const
{
    checkReader("group lookup");
    QMutexLocker lock(&m_mutex);
    return m_groups.value(id, nullptr);
}

PresetsByUuid* PresetsManager::getPresetsFromGroup(int id) const
{
    checkReader("group's presets");
    QMutexLocker lock(&m_mutex);
    PresetGroup* group = m_groups.value(id, nullptr);
    return group ? group->getPresets() : nullptr;
}

const PresetGroup* PresetsManager::createNewGroup(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    int id = 0;
    while (m_groups.contains(id))
        ++id;
    auto* group = new PresetGroup(id, name);
    qDebug() << "New group" << name << "created with ID" << id;
    m_groups.insert(id, group);
    return group;
}

PresetGroup* PresetsManager::takeGroup(int id)
{
    QMutexLocker lock(&m_mutex);
    return m_groups.take(id);
}

void PresetsManager::insertGroup(PresetGroup* group)
{
    QMutexLocker lock(&m_mutex);
    if (!group)
        return;
    int id = group->getId();
    while (m_groups.contains(id))
        ++id;
    group->setId(id);
    m_groups.insert(id, group);
}

void PresetsManager::renamePresetGroup(int id, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    PresetGroup* group = m_groups.value(id, nullptr);
    if (!group)
        return;
    qDebug() << group->getName() << "should be remove";
    group->setName(name);
}

Preset* PresetsManager::getPresetForId(const QByteArray& id) const
{
    checkReader("preset lookup");
    QMutexLocker lock(&m_mutex);
    return findPreset(id);
}

Preset* PresetsManager::findPreset(const QByteArray& id) const
{
    if (id.isEmpty())
        return nullptr;
    const QUuid uuid(id);
    for (const PresetGroup* group : m_groups) {
        if (Preset* preset = group->getPreset(uuid))
            return preset;
    }
    return nullptr;
}

Preset* PresetsManager::createPreset(const ClipSettings* settings, int groupId)
{
    QMutexLocker lock(&m_mutex);
    PresetGroup* group = m_groups.value(groupId, nullptr);
    if (!group)
        return nullptr;
    auto* preset = new Preset;
    preset->setSettings(settings ? new ClipSettings(*settings) : new ClipSettings);
    preset->setNumber(nextPresetNumber());
    group->addPreset(preset);
    loadGroupThumbnails(group);
    return preset;
}

int PresetsManager::nextPresetNumber()
{
    QMutexLocker lock(&m_mutex);
    return ++m_highestPresetNumber;
}

int PresetsManager::highestPresetNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_highestPresetNumber;
}

std::optional<PresetCopy> PresetsManager::removePreset(const QByteArray& id)
{
    QMutexLocker lock(&m_mutex);
    const QUuid uuid(id);
    std::optional<PresetCopy> removed;
    for (PresetGroup* group : qAsConst(m_groups)) {
        PresetsByUuid* presets = group->getPresets();
        Preset* preset = presets ? presets->take(uuid) : nullptr;
        if (!preset)
            continue;
        if (!removed)
            removed.emplace(group->getId(), *preset);
        delete preset;
    }
    return removed;
}

bool PresetsManager::restorePreset(const PresetCopy& copy)
{
    QMutexLocker lock(&m_mutex);
    PresetGroup* group = m_groups.value(copy.groupId, nullptr);
    if (!group)
        return false;
    group->addPreset(new Preset(copy.preset, true));
    loadGroupThumbnails(group);
    return true;
}

void PresetsManager::renamePreset(const QByteArray& id, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (Preset* preset = findPreset(id))
        preset->setName(name);
}

QString PresetsManager::getThumbnailPath(const QUuid* uuid, bool withFile) const
{
    const QString text = (uuid ? *uuid : QUuid()).toString(QUuid::WithoutBraces);
    const QString folder =
        m_thumbnailDir.path() + QStringLiteral("/%1/%2/%3/").arg(text.at(0), text.at(1), text.at(2));
    return withFile ? folder + text.toUpper() + QStringLiteral(".vlthumb") : folder;
}

void PresetsManager::loadDefaultThumbnail()
{
    QMutexLocker lock(&m_mutex);
    if (m_defaultLoaded)
        return;
    const QString path = getThumbnailPath(nullptr, true);
    if (!QFileInfo(path).isFile())
        return;
    m_defaultThumbnail = PresetsFileReader::fitThumbnail(readThumbnailFile(path));
    m_defaultLoaded = true;
}

void PresetsManager::loadThumbnail(const Preset* preset)
{
    QMutexLocker lock(&m_mutex);
    if (!preset)
        return;
    // A picture that could not be written yet is the preset's, whatever the file holds.
    const auto unwritten = m_unwrittenThumbnails.constFind(preset->getId());
    if (unwritten != m_unwrittenThumbnails.cend()) {
        m_thumbnails.insert(preset->getId(), *unwritten);
        return;
    }
    const QString path = getThumbnailPath(&preset->getUuid(), true);
    QImage image = readThumbnailFile(path);
    // A picture an older import stored at full size is written again at the thumbnails' size;
    // when that fails the large file stays, and is read again at the next start.
    const QImage fitted = PresetsFileReader::fitThumbnail(image);
    if (fitted.size() != image.size()) {
        image = fitted;
        const QString failure = writeThumbnailFile(path, image);
        if (!failure.isEmpty())
            qWarning().noquote() << "Thumbnail not written again smaller to" << path << "-" << failure;
    }
    if (image.isNull()) {
        loadDefaultThumbnail();
        image = m_defaultThumbnail;
    }
    m_thumbnails.insert(preset->getId(), image);
}

void PresetsManager::loadGroupThumbnails(const PresetGroup* group)
{
    QMutexLocker lock(&m_mutex);
    if (!group || !group->getPresets())
        return;
    for (const Preset* preset : *group->getPresets()) {
        // Decoded once: a preset already in the cache keeps its image.
        if (!m_thumbnails.contains(preset->getId()))
            loadThumbnail(preset);
    }
}

void PresetsManager::setNewThumbnailForId(const QImage* image, const QByteArray& id, bool flip)
{
    QMutexLocker lock(&m_mutex);
    const Preset* preset = image ? findPreset(id) : nullptr;
    if (!preset)
        return;
    QString failure = makeFolder(getThumbnailPath(&preset->getUuid(), false));
    qDebug() << "Is thumbnail's path valid and/or created:" << failure.isEmpty();
    if (image->isNull())
        return;
    const QImage picture = PresetsFileReader::fitThumbnail(flip ? image->mirrored(false, true) : *image);
    const QString path = getThumbnailPath(&preset->getUuid(), true);
    if (failure.isEmpty())
        failure = writeThumbnailFile(path, picture);
    if (failure.isEmpty()) {
        m_unwrittenThumbnails.remove(preset->getId());
        loadThumbnail(preset);
        return;
    }
    // Shown from memory, and written with the store's next write.
    m_unwrittenThumbnails.insert(preset->getId(), picture);
    m_thumbnails.insert(preset->getId(), picture);
    qCritical().noquote() << translated(
                                 "The preset's thumbnail could not be saved:\n%1\nIt is kept while Velora "
                                 "runs and saved again with the presets.")
                                 .arg(unwrittenLine(path, failure));
}

QImage PresetsManager::getThumbnailForId(const QByteArray& id) const
{
    QMutexLocker lock(&m_mutex);
    const auto cached = m_thumbnails.constFind(id);
    if (cached != m_thumbnails.cend())
        return *cached;
    const_cast<PresetsManager*>(this)->loadDefaultThumbnail();
    return m_defaultThumbnail;
}

void PresetsManager::copyThumbnail(const QByteArray& fromId, const QByteArray& toId)
{
    QMutexLocker lock(&m_mutex);
    const auto cached = m_thumbnails.constFind(fromId);
    if (cached == m_thumbnails.cend())
        return;
    const QImage image = *cached;
    setNewThumbnailForId(&image, toId, false);
}

bool PresetsManager::exportPresetGroup(int id, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const char* failed = QT_TRANSLATE_NOOP(
        "PresetsManager", "There has been an error when trying to export your presets group.");
    const PresetGroup* group = m_groups.value(id, nullptr);
    if (!group) {
        qWarning() << "Something wen't wrong when trying to get preset group to export.";
        qCritical().noquote() << translated(failed);
        return false;
    }
    qWarning() << "export preset group" << group->getName() << "to" << path;
    CheckedSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Can't open selected file for writing.";
        failure = file.failure();
    } else {
        PresetsFileWriter writer([this](const QByteArray& presetId) { return getThumbnailForId(presetId); });
        if (!writer.writeGroupToFile(&file, group, true))
            failure = file.error() != QFileDevice::NoError ? file.errorString()
                                                           : translated("The group could not be written.");
        else if (!file.commitChecked())
            failure = file.failure();
    }
    if (failure.isEmpty())
        return true;
    qWarning() << "Something wen't wrong when trying to export preset group.";
    qCritical().noquote() << translated(failed) + QLatin1Char('\n') + unwrittenLine(path, failure);
    return false;
}

int PresetsManager::importPresetGroup(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "Importing Preset group from:" << path;
    QString failure;
    const int id = readPresetsFile(path, &failure);
    if (id < 0)
        qCritical().noquote() << translated(
                                     "There has been an error when trying to import your presets group.") +
                                     QLatin1Char('\n') + unwrittenLine(path, failure);
    return id;
}

} // namespace Velora
