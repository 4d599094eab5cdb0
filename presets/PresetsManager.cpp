/*
 * Holds the preset groups in memory, loads them from the folder when constructed and writes them
 * back on request and in the destructor. A group read from a file goes through addReadGroup, at
 * startup as on import; there it gets a free id, new UUIDs where they clash, and its pictures.
 * Operations that change the store hold m_mutex throughout and call one another while holding it,
 * so the mutex has to stay recursive. Lookups hand out pointers to the stored objects, not copies.
 */
#include "presets/PresetsManager.h"

#include "presets/PresetsFileReader.h"
#include "presets/PresetsFileWriter.h"
#include "records/CheckedSaveFile.h"
#include "records/PathsHelper.h"
#include "records/Preset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QUuid>

#include <algorithm>

namespace Velora {

namespace {

QRecursiveMutex s_instanceMutex;
PresetsManager* s_instance = nullptr;

} // namespace

// m_thumbnails is built from m_folder.path(), so m_folder must stay declared before it in the
// class.
PresetsManager::PresetsManager(const QString& presetsFolder)
    : m_folder(presetsFolder), m_thumbnails(m_folder.path()), m_highestPresetNumber(0)
{
    QMutexLocker lock(&m_mutex);
    loadPresets();
}

PresetsManager::~PresetsManager()
{
    QMutexLocker lock(&m_mutex);
    // Set before the write, because it chooses the message for what could not be saved. The groups
    // are freed only after they are written.
    m_closing = true;
    writePresetsToDisk();
    qDeleteAll(m_groups);
}

PresetsManager* PresetsManager::instance()
{
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance) {
        s_instance = new PresetsManager(PathsHelper::instance()->presetsFolder());
        // Qt runs the routine when the application object is destroyed, so the last write happens
        // then without an explicit call.
        qAddPostRoutine(&PresetsManager::destroyInstance);
    }
    return s_instance;
}

void PresetsManager::destroyInstance()
{
    QMutexLocker lock(&s_instanceMutex);
    // The pointer is already null when the destructor runs, and deleting null does nothing, so a
    // repeated call is harmless.
    delete std::exchange(s_instance, nullptr);
}

void PresetsManager::loadPresets()
{
    qDebug() << "Loading templates from" << m_folder.path();
    m_folder.readGroups([this](PresetsFileReader& reader) { addReadGroup(reader); });
}

int PresetsManager::readPresetsFile(const QString& path, QString* failure)
{
    QMutexLocker lock(&m_mutex);
    std::unique_ptr<PresetsFileReader> reader = PresetFolder::readGroupFile(path, failure);
    return reader ? addReadGroup(*reader) : -1;
}

int PresetsManager::addReadGroup(PresetsFileReader& reader)
{
    PresetGroup* group = reader.takeGroup();
    // Must come before the insert below: findPreset searches the stored groups, so an inserted
    // group would clash with itself in each of its presets.
    const QHash<QByteArray, QByteArray> renewed = renewClashingUuids(group);
    int id = group->getId();
    // The file's id is kept when free, else the next free one above it is taken: with 3 and 4 in
    // use, a group read as 3 becomes 5.
    while (m_groups.contains(id))
        ++id;
    group->setId(id);
    m_groups.insert(id, group);
    // Only ever raised, so nextPresetNumber stays above the highest number each reader reported.
    m_highestPresetNumber = std::max(m_highestPresetNumber, reader.highestPresetNumber());
    // A renewed preset shows the picture of the preset it duplicates unless the file brings one.
    for (auto it = renewed.cbegin(); it != renewed.cend(); ++it)
        copyThumbnail(it.key(), it.value());
    // The file's pictures are keyed by the ids written in it. Renewed presets no longer have those
    // ids, so they are translated first; otherwise their pictures would find no preset and be
    // dropped.
    if (reader.hasThumbnails()) {
        for (auto it = reader.thumbnails().cbegin(); it != reader.thumbnails().cend(); ++it) {
            // Only the group's own presets take images, so a file cannot replace another
            // group's thumbnails.
            const QByteArray presetId = renewed.value(it.key(), it.key());
            if (group->getPreset(QUuid(presetId)))
                setNewThumbnailForId(&it.value(), presetId, false);
        }
    }
    m_thumbnails.loadGroup(group);
    return id;
}

QHash<QByteArray, QByteArray> PresetsManager::renewClashingUuids(PresetGroup* group) const
{
    QHash<QByteArray, QByteArray> renewed;
    PresetsByUuid* presets = group->getPresets();
    if (!presets)
        return renewed;
    // A copy of the keys, since the loop takes presets out of the hash and adds them again under
    // other keys.
    const QList<QUuid> uuids = presets->keys();
    for (const QUuid& uuid : uuids) {
        if (!findPreset(uuid.toByteArray()))
            continue;
        // The hash is keyed by UUID, so the preset leaves it under the old one before that changes
        // and returns under the new one.
        Preset* preset = presets->take(uuid);
        preset->setUuid(QUuid::createUuid());
        qInfo().noquote() << "Preset" << uuid.toString() << "is already in the store; it takes the new UUID"
                          << preset->getUuid().toString();
        renewed.insert(uuid.toByteArray(), preset->getId());
        group->addPreset(preset);
    }
    return renewed;
}

void PresetsManager::writePresetsToDisk()
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "Saving Presets to" << m_folder.path();
    // Pictures and groups are both attempted even if the first fails, and their failures share one
    // list and one message.
    QStringList unwritten = m_thumbnails.writeUnwritten();
    unwritten << m_folder.writeGroups(m_groups);
    if (unwritten.isEmpty())
        return;
    // The macro only marks the literals for translation under this class's context; tr()
    // translates the chosen one below.
    const char* text =
        m_closing
            ? QT_TRANSLATE_NOOP("PresetsManager", "The presets could not be saved as Velora closes:\n%1\n"
                                                  "Their changes since they were last saved are lost.")
            : QT_TRANSLATE_NOOP("PresetsManager",
                                "The presets could not be saved:\n%1\nThey are kept while "
                                "Velora runs and saved again at the next change of a preset "
                                "and when Velora closes.");
    qCritical().noquote() << tr(text).arg(unwritten.join(QLatin1Char('\n')));
}

// Gives the live map: groups added or taken later show through the pointer.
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

// Takes the lowest free id: with 0, 1 and 3 in use the new group gets 2. The id of a group taken
// out can therefore be given again.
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

// Removes the group without freeing it, so the caller owns it until insertGroup takes it back.
// Null when the id is unknown.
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
    // The group may come back under another id if its own was given away meanwhile, so callers
    // should read the id from the group afterwards.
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

// Adds checkReader for outside callers; the store's own operations use findPreset directly and
// skip that check.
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
    // Text that is not a UUID parses to the null UUID, so the search then runs for that one.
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
    // The settings are copied, so the caller keeps its own; null gives default settings.
    preset->setSettings(settings ? new ClipSettings(*settings) : new ClipSettings);
    // Drawn after the group was found, so a call with an unknown group uses up no number.
    preset->setNumber(nextPresetNumber());
    group->addPreset(preset);
    m_thumbnails.loadGroup(group);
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
        // The first preset found supplies the returned record, built before the delete below
        // because it reads from the preset. The search goes on through the other groups, and the
        // result is empty when none had the id.
        if (!removed)
            removed.emplace(group->getId(), *preset);
        delete preset;
    }
    return removed;
}

bool PresetsManager::restorePreset(const PresetCopy& copy)
{
    QMutexLocker lock(&m_mutex);
    // The group must still be in the store under the recorded id; otherwise nothing is restored
    // and the answer is false.
    PresetGroup* group = m_groups.value(copy.groupId, nullptr);
    if (!group)
        return false;
    group->addPreset(new Preset(copy.preset, true));
    m_thumbnails.loadGroup(group);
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
    return m_thumbnails.path(uuid, withFile);
}

void PresetsManager::loadThumbnail(const Preset* preset)
{
    QMutexLocker lock(&m_mutex);
    m_thumbnails.load(preset);
}

void PresetsManager::setNewThumbnailForId(const QImage* image, const QByteArray& id, bool flip)
{
    QMutexLocker lock(&m_mutex);
    // A null image skips the search and leaves preset null, so the image is dereferenced only when
    // there is one.
    if (const Preset* preset = image ? findPreset(id) : nullptr)
        m_thumbnails.set(*preset, *image, flip);
}

QImage PresetsManager::getThumbnailForId(const QByteArray& id) const
{
    QMutexLocker lock(&m_mutex);
    return m_thumbnails.image(id);
}

void PresetsManager::copyThumbnail(const QByteArray& fromId, const QByteArray& toId)
{
    QMutexLocker lock(&m_mutex);
    // The target is looked up in the store, which is why addReadGroup inserts the group before it
    // copies pictures.
    m_thumbnails.copy(fromId, findPreset(toId));
}

bool PresetsManager::exportPresetGroup(int id, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const char* failed = QT_TRANSLATE_NOOP(
        "PresetsManager", "There has been an error when trying to export your presets group.");
    const PresetGroup* group = m_groups.value(id, nullptr);
    if (!group) {
        qWarning() << "Something wen't wrong when trying to get preset group to export.";
        qCritical().noquote() << tr(failed);
        return false;
    }
    qWarning() << "export preset group" << group->getName() << "to" << path;
    CheckedSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Can't open selected file for writing.";
        failure = file.failure();
    } else {
        // The writer fetches each picture through this callback, which locks m_mutex again on the
        // same thread.
        PresetsFileWriter writer([this](const QByteArray& presetId) { return getThumbnailForId(presetId); });
        if (!writer.writeGroupToFile(&file, group, true))
            failure = file.error() != QFileDevice::NoError ? file.errorString()
                                                           : tr("The group could not be written.");
        else if (!file.commitChecked())
            failure = file.failure();
    }
    // An empty text means success; the failing branches above only fill it, so the user gets a
    // single message.
    if (failure.isEmpty())
        return true;
    qWarning() << "Something wen't wrong when trying to export preset group.";
    qCritical().noquote() << tr(failed) + QLatin1Char('\n') + PresetFolder::failureLine(path, failure);
    return false;
}

int PresetsManager::importPresetGroup(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "Importing Preset group from:" << path;
    QString failure;
    // Importing a file whose group is still in the store adds a second group, with the next free
    // id and new UUIDs, and leaves the first as it was.
    const int id = readPresetsFile(path, &failure);
    if (id < 0)
        qCritical().noquote() << tr("There has been an error when trying to import your presets group.") +
                                     QLatin1Char('\n') + PresetFolder::failureLine(path, failure);
    return id;
}

} // namespace Velora
