#include "model/Model.h"

#include "media/MetadataManager.h"
#include "media/VideoFileTest.h"
#include "model/ProjectFileWriter.h"
#include "model/XmlBlocks.h"
#include "records/AssetMetadata.h"
#include "records/CheckedSaveFile.h"
#include "records/PathsHelper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>

#include <algorithm>
#include <utility>

namespace Velora {

Model::Record Model::pushAssetToListWithoutCheck(Record cmd)
{
    return pushAsset(std::move(cmd), false);
}

Model::Record Model::pushAssetToList(Record cmd)
{
    return pushAsset(std::move(cmd), true);
}

AssetMetadata* Model::lookUpAsset(const QString& path, bool checked)
{
    if (path.isEmpty())
        return nullptr;
    // A project file could not hold it, and the next save would be unreadable.
    if (!XmlBlocks::isStorableText(path)) {
        qCritical().noquote() << "Can't add a clip whose path holds characters a project file cannot store:"
                              << path;
        return nullptr;
    }
    const QFileInfo info(path);
    if (checked && !VideoFileTest::isVideoFile(info.fileName(), path))
        return nullptr;
    MetadataManager* service = MetadataManager::instance();
    AssetMetadata* asset = service->getMetadata(info);
    // The frame count is the service's to write until the record is filled; the duplicate test
    // reads it, so it waits too.
    if (asset)
        service->waitUntilFilled(asset);
    return asset;
}

void Model::prepareCommand(BaseTask* cmd)
{
    const bool checked = cmd->code() == BaseTask::PushAsset;
    if (!checked && cmd->code() != BaseTask::PushAssetWithoutCheck)
        return;
    if (const QString* path = cmd->payload<QString>())
        cmd->setPayload(PreparedAsset{lookUpAsset(*path, checked)});
}

Model::Record Model::pushAsset(Record cmd, bool checked)
{
    // Looked up by the task thread before the command took the state lock, or here.
    const PreparedAsset* prepared = cmd->payload<PreparedAsset>();
    const QString* path = cmd->payload<QString>();
    AssetMetadata* asset = prepared ? prepared->asset : lookUpAsset(path ? *path : QString(), checked);
    if (!asset || findDuplicate(asset))
        return nullptr;
    auto* item = new SequenceItem(asset, nullptr, 0, asset->frames);
    ClipSettings* settings = m_settingsManager.getSettingsForID(item->getUuid());
    item->setSettings(settings ? settings : m_settingsManager.createSettingsForID(item->getUuid()));
    if (!checked)
        qDebug() << "New Shot added to shotList - NoCheck:" << item->getUuid();
    m_shotList.append(item);
    emit shotListNeedRefresh(item, false, m_shotList.size() - 1);
    if (!m_current) {
        m_current = item;
        emit currentClipChanged(item);
    }
    return std::make_unique<BaseTask>(BaseTask::RemoveShot, item->getUuid().toByteArray());
}

Model::Record Model::saveProjectToXMLFile(Record cmd)
{
    if (const QString* path = cmd->payload<QString>())
        saveProject(*path);
    return nullptr;
}

void Model::saveProject(const QString& path)
{
    const bool autosave = path == PathsHelper::instance()->autosaveProjectPath();
    // A user's save is always answered, so the window knows whether the work is on disk; the
    // critical message is what the user reads.
    auto fail = [&](const QString& reason) {
        if (autosave) {
            qWarning().noquote() << "Autosave not written to" << path << "-" << reason;
            if (!std::exchange(m_autosaveFailureTold, true))
                qCritical().noquote()
                    << tr("The autosave could not be written to %1: %2\nYour project and its file are as "
                          "they "
                          "were; save it yourself to keep your changes. This is said once until an autosave "
                          "succeeds again.")
                           .arg(path, reason);
            return;
        }
        qCritical().noquote() << tr("The project could not be saved to %1: %2").arg(path, reason);
        emit finishSaving(false);
    };
    if (m_loading) {
        // Half a project would replace the whole one on disk; the next autosave comes after it.
        if (autosave)
            qDebug() << "No autosave while a project loads";
        else
            fail(tr("A project is being loaded."));
        return;
    }
    if (autosave)
        QDir().mkpath(QFileInfo(path).absolutePath());
    // The target is replaced only by a complete file; a failed save leaves it as it was.
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Can't open selected file";
        fail(file.failure());
        return;
    }
    ProjectFileWriter writer(m_timeline, &m_shotList, m_current);
    if (!writer.writeToXML(&file)) {
        qDebug() << "Project file badly written";
        fail(writer.failure());
        return;
    }
    if (!file.commitChecked()) {
        qDebug() << "Project file badly written";
        fail(file.failure());
        return;
    }
    if (autosave) {
        m_autosaveFailureTold = false;
        return;
    }
    m_unsavedNoticed = false;
    emit finishSaving(true);
}

Model::Record Model::removeShotFromList(Record cmd)
{
    const QByteArray* id = cmd->payload<QByteArray>();
    SequenceItem* item = id ? getSequenceItemForId(*id) : nullptr;
    if (!item)
        return nullptr;
    const int position = m_shotList.indexOf(item);
    m_shotList.removeAt(position);
    m_removedItems.append(item);
    if (item == m_current) {
        const int successor = std::min(position, int(m_shotList.size()) - 1);
        m_current = successor >= 0 ? m_shotList.at(successor) : nullptr;
        emit currentClipChanged(m_current);
        if (m_current)
            emit viewNeedRefresh(m_current->getSettings());
    }
    // Undoing puts this very clip back, with its grade, trims and preset link.
    auto answer = std::make_unique<BaseTask>(BaseTask::RestoreShot,
                                             RemovedShot{item->getUuid().toByteArray(), position});
    emit shotListNeedRefresh(item, true, position);
    QCoreApplication::processEvents();
    return answer;
}

Model::Record Model::restoreShotToList(Record cmd)
{
    const RemovedShot* removed = cmd->payload<RemovedShot>();
    SequenceItem* item = nullptr;
    for (int i = 0; removed && !item && i < m_removedItems.size(); ++i) {
        if (m_removedItems.at(i)->getUuid().toByteArray() == removed->sequenceItemId)
            item = m_removedItems.takeAt(i);
    }
    if (!item)
        return nullptr;
    const int position = std::clamp(int(removed->position), 0, int(m_shotList.size()));
    m_shotList.insert(position, item);
    // Views insert the row there too, so their order stays the Model's (and the saved file's).
    emit shotListNeedRefresh(item, false, position);
    if (!item->getPresetUUID().isEmpty())
        emit sequenceItemGotPreset(item->getPresetUUID(), removed->sequenceItemId);
    if (!m_current) {
        m_current = item;
        emit currentClipChanged(item);
    }
    return std::make_unique<BaseTask>(BaseTask::RemoveShot, removed->sequenceItemId);
}

Model::Record Model::newShotToPlayback(Record cmd)
{
    const QByteArray* id = cmd->payload<QByteArray>();
    SequenceItem* item = id ? getSequenceItemForId(*id) : nullptr;
    if (!item || item == m_current)
        return nullptr;
    m_current = item;
    if (const AssetMetadata* asset = item->getAsset())
        qDebug() << "New shot selected for playback:" << *asset;
    emit currentClipChanged(item);
    emit viewNeedRefresh(item->getSettings());
    return nullptr;
}

Model::Record Model::sequenceItemsForRenderer(Record cmd)
{
    auto* ids = cmd->payload<std::unique_ptr<QList<QByteArray>>>();
    auto items = std::make_unique<QList<const SequenceItem*>>();
    if (ids && *ids) {
        for (const QByteArray& id : qAsConst(**ids)) {
            if (const SequenceItem* item = getSequenceItemForId(id))
                items->append(item);
        }
    }
    // The receiver owns the list; with nobody listening it would be lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&Model::sequenceItemsReadyToBeRender)))
        emit sequenceItemsReadyToBeRender(items.release());
    return nullptr;
}

Model::Record Model::changeDefaultProfile(Record cmd)
{
    if (const uint32_t* profile = cmd->payload<uint32_t>())
        m_settingsManager.setDefaultProfile(*profile);
    return nullptr;
}

Model::Record Model::addSequenceItem(Record cmd)
{
    auto* owned = cmd->payload<BaseTask::OwnedSequenceItem>();
    SequenceItem* item = owned ? owned->release() : nullptr;
    if (!item)
        return nullptr;
    clampLoadedTrims(item);
    // Logs when the item has no settings; the clip then gets default ones, as every handler
    // needs the current clip's settings.
    if (!m_settingsManager.addSettingsForID(item->getUuid(), item->getSettings()))
        item->setSettings(m_settingsManager.createSettingsForID(item->getUuid()));
    m_shotList.append(item);
    emit shotListNeedRefresh(item, false, m_shotList.size() - 1);
    if (!item->getPresetUUID().isEmpty())
        emit sequenceItemGotPreset(item->getPresetUUID(), item->getUuid().toByteArray());
    if (!m_current) {
        m_current = item;
        emit currentClipChanged(item);
    }
    return nullptr;
}

void Model::clampLoadedTrims(SequenceItem* item)
{
    // A file's frame numbers are only numbers: out of the clip they would be counted as frames
    // to export. The clip's length is known once its record is filled.
    constexpr unsigned long MetadataWaitMs = 10000;
    AssetMetadata* asset = item->getAsset();
    // The clip is not in the list yet: the wait holds no reader of the state back.
    bool filled = false;
    outsideStateLock(
        [&] { filled = asset && MetadataManager::instance()->waitUntilFilled(asset, MetadataWaitMs); });
    const uint frames = filled ? asset->frames : 0;
    const uint start = item->getStartingPoint();
    const uint end = item->getEndingPoint();
    if (item->clampTrims(frames)) {
        qWarning().noquote() << "Trims of" << (asset ? asset->path : QString()) << "out of the clip's"
                             << frames << "frames:" << start << end << "taken as" << item->getStartingPoint()
                             << item->getEndingPoint();
    }
}

Model::Record Model::followSourceLength(Record cmd)
{
    const SourceLength* length = cmd->payload<SourceLength>();
    if (!length)
        return nullptr;
    // No step of the history: an undo would give the clip a length its file no longer has. The
    // project changes all the same when a point moved, and says so.
    for (SequenceItem* item : qAsConst(m_shotList)) {
        const AssetMetadata* asset = item->getAsset();
        if (!asset || asset->id != length->assetId)
            continue;
        const uint start = item->getStartingPoint();
        const uint end = item->getEndingPoint();
        if (!item->refitTrims(length->previousFrames, length->frames))
            continue;
        noticeUnsavedChanges();
        if (item->getStartingPoint() != start)
            emit startPointChanged(&item->getUuid(), item->getStartingPoint());
        if (item->getEndingPoint() != end)
            emit endPointChanged(&item->getUuid(), item->getEndingPoint());
    }
    // A removed clip an undo puts back comes back fitted too.
    for (SequenceItem* item : qAsConst(m_removedItems)) {
        if (item->getAsset() && item->getAsset()->id == length->assetId)
            item->refitTrims(length->previousFrames, length->frames);
    }
    return nullptr;
}

Model::Record Model::clearProject(Record cmd)
{
    clearList(m_redoList);
    clearList(m_undoList);
    m_current = nullptr;
    emit currentClipChanged(nullptr);
    emit resetListState();
    emit longOperationBegin();
    // Freed on the GUI thread after the notifications queued so far, which may still carry them.
    m_deleter.releaseAll(m_shotList + m_removedItems);
    m_deleter.releaseAll(m_settingsManager.takeAllSettings());
    m_shotList.clear();
    m_removedItems.clear();
    m_unsavedNoticed = false;
    m_loading = true;
    return nullptr;
}

Model::Record Model::projectLoaded(Record cmd)
{
    m_loading = false;
    emit longOperationEnded();
    return nullptr;
}

SequenceItem* Model::findDuplicate(const AssetMetadata* asset) const
{
    for (SequenceItem* item : m_shotList) {
        if (item->isUntrimmedClipOf(asset))
            return item;
    }
    return nullptr;
}

Model::Record Model::changePosition(Record cmd)
{
    if (const int32_t* frame = cmd->payload<int32_t>())
        emit positionChanged(*frame);
    return nullptr;
}

} // namespace Velora
