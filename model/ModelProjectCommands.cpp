#include "model/Model.h"

#include "records/AssetMetadata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>

namespace Velora {

// Needs the metadata service: adds the file as a new clip without the video-file and duplicate
// checks.
BaseTask* Model::pushAssetToListWithoutCheck(BaseTask* cmd)
{
    return discard(cmd);
}

// Needs the metadata service and the video-file test: adds the file as a new clip.
BaseTask* Model::pushAssetToList(BaseTask* cmd)
{
    return discard(cmd);
}

// Needs the project file writer.
BaseTask* Model::saveProjectToXMLFile(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::removeShotFromList(BaseTask* cmd)
{
    const QByteArray* id = cmd->payload<QByteArray>();
    SequenceItem* item = id ? getSequenceItemForId(*id) : nullptr;
    delete cmd;
    if (!item)
        return nullptr;
    int position = m_shotList.indexOf(item);
    m_shotList.removeAt(position);
    m_removedItems.append(item);
    if (item == m_current) {
        if (position >= m_shotList.size())
            --position;
        m_current = position >= 0 ? m_shotList.at(position) : nullptr;
        emit currentClipChanged(m_current);
        if (m_current)
            emit viewNeedRefresh(m_current->getSettings());
    }
    BaseTask* answer =
        item->getAsset() ? new BaseTask(BaseTask::PushAssetWithoutCheck, item->getAsset()->path) : nullptr;
    emit shotListNeedRefresh(item, true);
    QCoreApplication::processEvents();
    return answer;
}

BaseTask* Model::newShotToPlayback(BaseTask* cmd)
{
    const QByteArray* id = cmd->payload<QByteArray>();
    SequenceItem* item = id ? getSequenceItemForId(*id) : nullptr;
    delete cmd;
    if (!item || item == m_current)
        return nullptr;
    m_current = item;
    if (const AssetMetadata* asset = item->getAsset())
        qDebug() << "New shot selected for playback:" << *asset;
    emit currentClipChanged(item);
    emit viewNeedRefresh(item->getSettings());
    return nullptr;
}

BaseTask* Model::sequenceItemsForRenderer(BaseTask* cmd)
{
    auto* ids = cmd->payload<std::unique_ptr<QList<QByteArray>>>();
    auto* items = new QList<const SequenceItem*>;
    if (ids && *ids) {
        for (const QByteArray& id : qAsConst(**ids)) {
            if (const SequenceItem* item = getSequenceItemForId(id))
                items->append(item);
        }
    }
    delete cmd;
    // The receiver owns the list; with nobody listening it would be lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&Model::sequenceItemsReadyToBeRender)))
        emit sequenceItemsReadyToBeRender(items);
    else
        delete items;
    return nullptr;
}

BaseTask* Model::changeDefaultProfile(BaseTask* cmd)
{
    if (const uint32_t* profile = cmd->payload<uint32_t>())
        m_settingsManager.setDefaultProfile(*profile);
    return discard(cmd);
}

BaseTask* Model::addSequenceItem(BaseTask* cmd)
{
    auto* owned = cmd->payload<BaseTask::OwnedSequenceItem>();
    SequenceItem* item = owned ? owned->release() : nullptr;
    delete cmd;
    if (!item)
        return nullptr;
    // Logs when the item has no settings; the clip then gets default ones, as every handler
    // needs the current clip's settings.
    if (!m_settingsManager.addSettingsForID(item->getUuid(), item->getSettings()))
        item->setSettings(m_settingsManager.createSettingsForID(item->getUuid()));
    m_shotList.append(item);
    emit shotListNeedRefresh(item, false);
    if (!item->getPresetUUID().isEmpty())
        emit sequenceItemGotPreset(item->getPresetUUID(), item->getUuid().toByteArray());
    if (!m_current) {
        m_current = item;
        emit currentClipChanged(item);
    }
    return nullptr;
}

BaseTask* Model::clearProject(BaseTask* cmd)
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
    return discard(cmd);
}

BaseTask* Model::projectLoaded(BaseTask* cmd)
{
    emit longOperationEnded();
    return discard(cmd);
}

BaseTask* Model::changePosition(BaseTask* cmd)
{
    if (const int32_t* frame = cmd->payload<int32_t>())
        emit positionChanged(*frame);
    return discard(cmd);
}

} // namespace Velora
